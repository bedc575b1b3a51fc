#pragma once

// The widget tests' one main(): GoogleTest, then the application as the program sets it up (its
// title with the version, its resources), whose error box fails the running test unless the test
// records the boxes itself (errorboxes.h). Test discovery lists the cases without an application,
// since there may be no display then.
//
// A test program that must change the environment before the application starts registers that
// step at namespace scope:
//     const BeforeApplication twoScreens([] { ... });
#include <functional>

struct BeforeApplication
{
    explicit BeforeApplication(std::function<void()> step);
};
