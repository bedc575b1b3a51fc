// Runs the program's real start-up with test hooks and reports what happened on stdout, one
// line per event, so that the shell tests can check the exit paths in a process of their own.
//
//   --fail=<step>    the start-up step that raises an error: title, initialize, formmain,
//                    about, data1, run
//   --box=<answer>   how the error box is answered: ok, cancel, or nested (the box raises
//                    an error of its own while it is up)
//   --then=<action>  what happens once the window is shown: exit (the Exit menu item), close
//                    (the window is closed), error-exit (a handler fails, then Exit),
//                    abort-exit (a handler aborts, then Exit), quit-error (Exit, and a handler
//                    fails while the application ends)
#include "app/startup.h"
#include "data/dt1.h"
#include "ui/main/dbnavigator.h"
#include "ui/main/mnfrm.h"
#include "ui/main/rxdbgrid.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QTimer>
#include <QWindow>

#include <iostream>
#include <map>
#include <stdexcept>
#include <string>

namespace {

std::map<std::string, std::string> options;

std::string option(const std::string &name)
{
    const auto found = options.find(name);
    return found == options.end() ? std::string() : found->second;
}

void report(const std::string &line)
{
    std::cout << line << std::endl;
}

std::string escaped(const QString &text)
{
    QString result = text;
    result.replace(u'\\', QStringLiteral("\\\\")).replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
    return result.toStdString();
}

// Raises the error it is told to when it receives a user event.
class Thrower final : public QObject
{
public:
    enum Kind { Runtime = QEvent::User, Abort };

    bool event(QEvent *event) override
    {
        if (event->type() == static_cast<QEvent::Type>(Runtime))
            throw std::runtime_error("Handler failed");
        if (event->type() == static_cast<QEvent::Type>(Abort))
            throw EAbort();
        return QObject::event(event);
    }
};

void raiseIn(Thrower &thrower, Thrower::Kind kind)
{
    QEvent event(static_cast<QEvent::Type>(kind));
    QCoreApplication::sendEvent(&thrower, &event);
}

// Counts the close events that reach the main window, whether or not its handler runs.
class CloseCounter final : public QObject
{
public:
    int closes = 0;

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Close)
            ++closes;
        return false;
    }
};

Thrower *thrower = nullptr;
CloseCounter *closeCounter = nullptr;

void reportShown()
{
    const auto *grid = FormMain->findChild<TRxDBGrid *>(QStringLiteral("RxDBGridCode"));
    const auto *navigator = FormMain->findChild<TDBNavigator *>(QStringLiteral("DBNavigator1"));
    const auto buttons = navigator->findChildren<QAbstractButton *>();
    int enabled = 0;
    for (const QAbstractButton *button : buttons)
        enabled += button->isEnabled() ? 1 : 0;
    const QWidget *focus = FormMain->focusWidget();
    report("shown visible=" + std::to_string(FormMain->isVisible())
           + " exposed=" + std::to_string(FormMain->windowHandle() && FormMain->windowHandle()->isExposed())
           + " rows=" + std::to_string(grid->model() ? grid->model()->rowCount() : -1)
           + " current=" + std::to_string(Data1->ZTableCODEVDT.recNo())
           + " navigator=" + std::to_string(enabled) + "/" + std::to_string(buttons.size())
           + " focus=" + (focus ? focus->objectName().toStdString() : std::string("none"))
           + " title=" + FormMain->windowTitle().toStdString()
           + " apptitle=" + TApplication::title().toStdString());
}

void triggerExit()
{
    FormMain->findChild<QAction *>(QStringLiteral("MenuItem1"))->trigger();
}

void afterShow()
{
    reportShown();
    // An open search query shows whether the ending closes it.
    if (Data1->ZTableCODEVDT.Active()) {
        Data1->ZReadOnlyQueryFind.setSQL("SELECT CODE FROM OKUN");
        Data1->ZReadOnlyQueryFind.open();
    }
    const std::string then = option("then");
    if (then == "exit") {
        triggerExit();
    } else if (then == "close") {
        FormMain->close();
    } else if (then == "error-exit" || then == "abort-exit") {
        QTimer::singleShot(0, thrower, [then] { raiseIn(*thrower, then == "error-exit" ? Thrower::Runtime : Thrower::Abort); });
        QTimer::singleShot(0, thrower, [] {
            report("after-error");
            triggerExit();
        });
    } else if (then == "quit-error") {
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, thrower, [] { raiseIn(*thrower, Thrower::Runtime); });
        triggerExit();
    }
}

// The offscreen platform exposes a shown window a few events later.
void afterExposed()
{
    static int waits = 0;
    if (!FormMain->windowHandle()->isExposed() && ++waits < 500) {
        QTimer::singleShot(10, thrower, afterExposed);
        return;
    }
    afterShow();
}

void beforeStep(StartupStep step)
{
    static const std::map<std::string, StartupStep> steps{
        {"title", StartupStep::Title},         {"initialize", StartupStep::Initialize},
        {"formmain", StartupStep::CreateFormMain}, {"about", StartupStep::CreateAbout},
        {"data1", StartupStep::CreateData1},   {"run", StartupStep::Run}};
    const auto failing = steps.find(option("fail"));
    if (failing != steps.end() && failing->second == step)
        throw std::runtime_error("Start-up step failed");
    if (step != StartupStep::Run)
        return;

    closeCounter = new CloseCounter;
    FormMain->installEventFilter(closeCounter);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, closeCounter, [] {
        report("quit closes=" + std::to_string(closeCounter->closes)
               + " connected=" + std::to_string(Data1->ZConnectionDict.Connected())
               + " table=" + std::to_string(Data1->ZTableCODEVDT.Active())
               + " query=" + std::to_string(Data1->ZReadOnlyQueryFind.Active()));
    });
    QTimer::singleShot(0, thrower, afterExposed);
}

TApplication::BoxAnswer errorBox(const QString &caption, const QString &text)
{
    report("box " + escaped(caption) + "|" + escaped(text));
    const std::string answer = option("box");
    if (answer == "nested")
        raiseIn(*thrower, Thrower::Runtime);
    return answer == "cancel" ? TApplication::BoxAnswer::Cancel : TApplication::BoxAnswer::Ok;
}

void endProcess(int exitCode)
{
    report("end " + std::to_string(exitCode));
    TApplication::endProcess(exitCode);
}

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const auto equals = argument.find('=');
        if (argument.rfind("--", 0) == 0 && equals != std::string::npos)
            options[argument.substr(2, equals - 2)] = argument.substr(equals + 1);
    }
    thrower = new Thrower;

    const int exitCode = startup({beforeStep, errorBox, endProcess});
    report("return " + std::to_string(exitCode));
    delete closeCounter;
    delete thrower;
    return exitCode;
}
