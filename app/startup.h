#pragma once

#include "app/application.h"

#include <functional>

// The steps of start-up, in the order they run.
enum class StartupStep { Title, Initialize, CreateFormMain, CreateAbout, CreateData1, Run };

// What a test may change about a run; the program itself passes nothing.
struct StartupHooks
{
    // Called before each step; what it throws is an error of that step.
    std::function<void(StartupStep)> beforeStep;
    TApplication::ErrorBox errorBox;
    TApplication::EndProcess endProcess;
};

// Runs the program from start to end and returns the process's exit code.
[[nodiscard]] int startup(const StartupHooks &hooks = {});
