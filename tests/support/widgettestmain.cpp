/*
 * Collects the steps that static objects register and runs them in main() after GoogleTest has
 * taken its own arguments and before the application is made, while a listing run returns ahead of
 * both.
 */
#include "tests/support/widgettestmain.h"

#include "app/application.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<std::function<void()>> &beforeApplication()
{
    // A function-local static is built on first use, so registrations from other translation units
    // work in whatever order their globals are initialised.
    static std::vector<std::function<void()>> steps;
    return steps;
}

} // namespace

BeforeApplication::BeforeApplication(std::function<void()> step)
{
    beforeApplication().push_back(std::move(step));
}

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    for (const std::function<void()> &step : beforeApplication())
        step();
    TApplication::setTitle(QStringLiteral("Справочник ОКУН " OKUN_VERSION));
    TApplication application(argc, argv);
    application.initialize();
    application.setErrorBox([](const QString &, const QString &text) {
        ADD_FAILURE() << "error box: " << text.toStdString();
        return TApplication::BoxAnswer::Ok;
    });
    return RUN_ALL_TESTS();
}
