/*
 * Turns exceptions that escape Qt event handlers into one modal question whose answer decides
 * whether the process goes on. notify() catches them and, unless a last resort is set, passes them
 * to handleException(), which drops aborts, builds the text with errorMessage() and
 * errorBoxText(), and calls the replaceable box and process-ending functions. Nothing is shown
 * before initialize() has run or once the application is terminating. The title is kept outside
 * the object, so it can be set before construction.
 */
#include "app/application.h"

#include "ui/guard.h"

#include <QIcon>
#include <QMessageBox>
#include <QStringDecoder>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace {

QString &titleStorage()
{
    static QString title;
    return title;
}

} // namespace

// Q_INIT_RESOURCE declares a function of the resource file, so it has to be expanded outside any
// namespace.
static void initResources()
{
    Q_INIT_RESOURCE(okun);
}

TApplication::TApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    // closingDown() turns true only when the application object is being destroyed; this flag
    // covers the time from the end of the event loop until then.
    connect(this, &QCoreApplication::aboutToQuit, this, [this] { m_terminating = true; });
    setErrorBoxEntry([](const std::exception_ptr &error) { TApplication::instance()->handleException(error); });
}

TApplication::~TApplication()
{
    setErrorBoxEntry(nullptr);
}

TApplication *TApplication::instance()
{
    return qobject_cast<TApplication *>(QCoreApplication::instance());
}

void TApplication::setTitle(const QString &title)
{
    titleStorage() = title;
}

QString TApplication::title()
{
    return titleStorage();
}

void TApplication::initialize()
{
    initResources();
    setWindowIcon(QIcon(QStringLiteral(":/MAINICON")));
    m_initialized = true;
}

bool TApplication::terminating() const
{
    return m_terminating || QCoreApplication::closingDown();
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        if (m_lastResort)
            m_lastResort(std::current_exception());
        else
            handleException(std::current_exception());
        return false;
    }
}

void TApplication::handleException(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const EAbort &) {
        return;
    } catch (...) {
    }
    if (!m_initialized || terminating())
        return;
    // The box runs its own event loop, so a second error can arrive through notify() while the
    // first is still on screen. It ends the process instead of stacking another box.
    if (m_inErrorBox) {
        m_endProcess(0);
        return;
    }

    m_inErrorBox = true;
    BoxAnswer answer = BoxAnswer::Cancel;
    try {
        answer = m_errorBox(title(), errorBoxText(errorMessage(error)));
    } catch (...) {
        // An error while the box is up stops the program as Cancel does.
    }
    m_inErrorBox = false;
    if (answer != BoxAnswer::Ok)
        m_endProcess(0);
}

QString TApplication::errorMessage(const std::exception_ptr &error)
{
    QByteArray bytes;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        bytes = e.what();
    } catch (...) {
    }
    // Stateless makes a sequence cut off at the end count as an error, so such bytes also take the
    // local 8-bit route.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString message = utf8(bytes);
    if (utf8.hasError())
        message = QString::fromLocal8Bit(bytes);
    if (message.size() > maxShownMessageLength) {
        // A surrogate pair is never split: if units 1999 and 2000 (from 0) form one, the cut moves
        // to 1999 units before the ellipsis is added.
        qsizetype end = maxShownMessageLength;
        if (message.at(end - 1).isHighSurrogate() && message.at(end).isLowSurrogate())
            --end;
        message.truncate(end);
        message += u'…';
    }
    if (!message.isEmpty() && !message.endsWith(u'.'))
        message += u'.';
    return message;
}

QString TApplication::errorBoxText(const QString &message)
{
    return message + u"\r\rPress OK to ignore and risk data corruption.\rPress Cancel to kill the program.";
}

TApplication::BoxAnswer TApplication::showErrorBox(const QString &caption, const QString &text)
{
    // Line breaks as the system's message box makes them: CR LF is one, CR or LF alone is one.
    QString shown = text;
    // CR LF goes first; replacing single CRs first would turn each pair into two breaks.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QMessageBox box(QMessageBox::Critical, caption, shown, QMessageBox::Ok | QMessageBox::Cancel);
    // The message may hold a database's words: markup in it is text, never an image to load
    // or a link to follow.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok ? BoxAnswer::Ok : BoxAnswer::Cancel;
}

void TApplication::endProcess(int exitCode)
{
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::exit(exitCode);
}
