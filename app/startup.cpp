#include "app/startup.h"

#include "data/dt1.h"
#include "ui/about/abt.h"
#include "ui/main/mnfrm.h"

#include "okunlayout.h"

#include <memory>
#include <new>
#include <utility>

namespace {

// An error that escapes start-up ends the program with this code.
constexpr int startupErrorExitCode = OKUN_STARTUP_FAILURE_EXIT_CODE;

// Owns an object reachable through a global; the global is cleared once the object is gone.
template <typename T>
struct GlobalDeleter
{
    T **global = nullptr;
    void operator()(T *object) const
    {
        delete object;
        *global = nullptr;
    }
};

template <typename T>
using GlobalPtr = std::unique_ptr<T, GlobalDeleter<T>>;

// Sets the global to the object's storage before the constructor runs, so that the object can
// be reached through it while it is being built.
template <typename T, typename... Args>
GlobalPtr<T> createGlobal(T *&global, Args &&...args)
{
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    void *storage = ::operator new(sizeof(T));
    global = static_cast<T *>(storage);
    try {
        new (storage) T(std::forward<Args>(args)...);
    } catch (...) {
        global = nullptr;
        ::operator delete(storage);
        throw;
    }
    return GlobalPtr<T>(global, GlobalDeleter<T>{&global});
}

// The program reads no command line: the application object gets only a program name.
int argumentCount = 1;
char programName[] = "okun";
char *arguments[] = {programName, nullptr};

// Declared so that the windows go before the data module they are bound to, and the
// application object last.
struct Objects
{
    std::unique_ptr<TApplication> application;
    GlobalPtr<TData1> data1;
    GlobalPtr<TFormMain> formMain;
    GlobalPtr<TAbout> about;
};

} // namespace

int startup(const StartupHooks &hooks)
{
    const auto step = [&hooks](StartupStep s) {
        if (hooks.beforeStep)
            hooks.beforeStep(s);
    };

    Objects objects;
    try {
        step(StartupStep::Title);
        TApplication::setTitle(QStringLiteral("Справочник ОКУН " OKUN_VERSION));
        // The installed menu entry's name, by which a desktop matches the windows to the entry.
        TApplication::setDesktopFileName(QStringLiteral(OKUN_APP_ID));

        step(StartupStep::Initialize);
        objects.application = std::make_unique<TApplication>(argumentCount, arguments);
        if (hooks.errorBox)
            objects.application->setErrorBox(hooks.errorBox);
        if (hooks.endProcess)
            objects.application->setEndProcess(hooks.endProcess);
        objects.application->initialize();

        step(StartupStep::CreateFormMain);
        objects.formMain = createGlobal(FormMain);
        step(StartupStep::CreateAbout);
        objects.about = createGlobal(About, FormMain);
        step(StartupStep::CreateData1);
        objects.data1 = createGlobal(Data1);
        FormMain->bindData();

        step(StartupStep::Run);
        FormMain->show();
        return objects.application->exec();
    } catch (...) {
        if (objects.application)
            objects.application->handleException(std::current_exception());
        return startupErrorExitCode;
    }
}
