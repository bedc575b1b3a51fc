#pragma once

#include <QApplication>

#include <exception>
#include <functional>

// An error that stands for a silently cancelled operation: the error box does not show it.
class EAbort final : public std::exception
{
public:
    [[nodiscard]] const char *what() const noexcept override { return "Operation aborted"; }
};

// The application object: its title, its initialised and terminating states, and the one
// place where an error that escapes any handler is caught and shown in the error box.
class TApplication final : public QApplication
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TApplication)

public:
    enum class BoxAnswer { Ok, Cancel };
    // Shows the error box and returns the answer; caption and text exactly as built.
    using ErrorBox = std::function<BoxAnswer(const QString &caption, const QString &text)>;
    // Ends the process at once with the exit code.
    using EndProcess = std::function<void(int exitCode)>;

    TApplication(int &argc, char **argv);
    ~TApplication() override;

    [[nodiscard]] static TApplication *instance();

    // The title exists before the application object does: it is set first thing at start-up.
    static void setTitle(const QString &title);
    [[nodiscard]] static QString title();

    // The windowing layer is up: takes the icon and lets the error box be shown from now on.
    void initialize();
    [[nodiscard]] bool initialized() const { return m_initialized; }
    [[nodiscard]] bool terminating() const;

    bool notify(QObject *receiver, QEvent *event) override;

    // The error box for an error that no handler caught. Returns after OK or when the error
    // is not shown; after Cancel the process ends.
    void handleException(const std::exception_ptr &error);

    // The box shows at most this many UTF-16 units of a message, then «…»: a box of 10 MB took 20 s to come up.
    static constexpr qsizetype maxShownMessageLength = 2000;

    // The message of an error as the box shows it (cut to its length, then ended with a full
    // stop), and the box's whole text.
    [[nodiscard]] static QString errorMessage(const std::exception_ptr &error);
    [[nodiscard]] static QString errorBoxText(const QString &message);

    void setErrorBox(ErrorBox box) { m_errorBox = std::move(box); }
    void setEndProcess(EndProcess end) { m_endProcess = std::move(end); }
    // What notify() does with an error that an entry let through to it; by default the error
    // box. Every entry guards its own work, so tests make this a failure.
    using LastResort = std::function<void(const std::exception_ptr &error)>;
    void setLastResort(LastResort lastResort) { m_lastResort = std::move(lastResort); }
    // The system-like box; its text is shown as it is, never as rich text.
    static BoxAnswer showErrorBox(const QString &caption, const QString &text);
    [[noreturn]] static void endProcess(int exitCode);

private:
    bool m_initialized = false;
    bool m_terminating = false;
    bool m_inErrorBox = false;
    ErrorBox m_errorBox = &TApplication::showErrorBox;
    EndProcess m_endProcess = &TApplication::endProcess;
    LastResort m_lastResort;
};
