// The import window's program: okunimport [--target=DATABASE] [INPUT]. INPUT is read at once
// (so that the desktop's "Open with" works); DATABASE puts the classifier elsewhere than where
// the viewer beside the program looks (OKUN_IMPORT_TARGET in the environment does the same).
#include "app/application.h"
#include "ui/import/importwindow.h"

#include "okunlayout.h"

// With MinGW, Qt's Windows entry point calls main by the name that this header gives it.
#include <QtGui/qwindowdefs.h>

#include <exception>
#include <memory>

namespace {

// An error that escapes start-up ends the program with this code, as the viewer's does.
constexpr int startupErrorExitCode = OKUN_STARTUP_FAILURE_EXIT_CODE;

} // namespace

int main(int argc, char **argv)
{
    // Declared so that the window goes before the application object.
    std::unique_ptr<TApplication> application;
    std::unique_ptr<ImportWindow> window;
    try {
        TApplication::setTitle(QStringLiteral("Загрузка классификатора ОКУН"));
        application = std::make_unique<TApplication>(argc, argv);
        application->initialize();

        QStringList arguments = QCoreApplication::arguments();
        arguments.removeFirst();
        const ImportArguments parsed = parseImportArguments(arguments, QCoreApplication::applicationDirPath());
        window = std::make_unique<ImportWindow>(parsed.places);
        window->show();
        if (!parsed.input.isEmpty())
            window->openFile(parsed.input);
        return application->exec();
    } catch (...) {
        if (application)
            application->handleException(std::current_exception());
        return startupErrorExitCode;
    }
}
