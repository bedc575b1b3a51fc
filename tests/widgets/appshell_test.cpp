// The application shell: the error box, start-up and both ways of ending. In-process tests
// drive the application object; the exit paths run the real start-up in a probe process.
#include "app/application.h"
#include "ui/guard.h"
#include "tests/support/shownlabel.h"
#include "tests/support/testdir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QElapsedTimer>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/inotify.h>
#include <unistd.h>

// GoogleTest finds this by argument-dependent lookup, so it stands in the global namespace, beside
// QString, and not in the unnamed one below.
void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

namespace fs = std::filesystem;

const QString Title = QStringLiteral("Справочник ОКУН " OKUN_VERSION);
// The breaks are bare carriage returns, as errorBoxText returns them. The real box shows line
// feeds in their place, which ShownErrorBox checks.
const QString Tail = QStringLiteral("\r\rPress OK to ignore and risk data corruption.\rPress Cancel to kill the program.");

// Ends with a full stop, so the box shows it unchanged, while LibraryNotLoadable ends with an
// exclamation mark and gains a full stop in the expected texts.
const std::string LibraryMissing = "None of the dynamic libraries can be found or is not loadable: BASE/libsqlite3.so !"
                                   "\n\rUse TZConnection.LibraryLocation if the location is invalid.";
const std::string LibraryNotLoadable = "Client-Library BASE/libsqlite3.so found but could not be loaded. "
                                       "Check compile-target and library compatibility!";

// Three rows, which is where rows=3 in ShownDemo comes from; change the two together.
const char *const DemoSql = "CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);"
                            "INSERT INTO OKUN VALUES ('010000', 'Услуги по ремонту обуви', '5');"
                            "INSERT INTO OKUN VALUES ('010100', 'Ремонт обуви', '0');"
                            "INSERT INTO OKUN VALUES ('020000', 'Услуги связи', '1');";

// Dereferences the instance unchecked, so the application object must exist before a test calls
// this.
TApplication &app()
{
    return *TApplication::instance();
}

// Raises an error, or an abort, from an event handler.
class Thrower final : public QObject
{
public:
    static constexpr QEvent::Type Runtime = QEvent::User;
    static constexpr QEvent::Type Abort = static_cast<QEvent::Type>(QEvent::User + 1);
    // Counts the harmless events of type User + 2. Tests post one behind an error to prove that
    // the event loop went on to deliver it.
    int delivered = 0;

    bool event(QEvent *event) override
    {
        // The exception leaves through the code that delivers the event, which is the path an
        // error in a real handler takes.
        if (event->type() == Runtime)
            throw std::runtime_error("Нет доступа к файлу");
        if (event->type() == Abort)
            throw EAbort();
        if (event->type() == QEvent::User + 2) {
            ++delivered;
            return true;
        }
        return QObject::event(event);
    }

    // postEvent takes ownership of the event, so nothing here deletes it. Delivery waits until the
    // test calls processEvents.
    void post(QEvent::Type type) { QCoreApplication::postEvent(this, new QEvent(type)); }
};

struct Box
{
    QString caption;
    QString text;
};

// Stands in for the error box and for ending the process, and records both.
class ErrorBoxTest : public testing::Test
{
protected:
    // The callbacks read m_answer and m_duringBox when they are called, so a test can set either
    // one after this has run.
    void SetUp() override
    {
        app().setErrorBox([this](const QString &caption, const QString &text) {
            // Recorded before m_duringBox runs, so the outer box comes first in the list even if a
            // nested one were to follow.
            m_boxes.push_back({caption, text});
            if (m_duringBox)
                m_duringBox();
            return m_answer;
        });
        // Only notes the exit code and returns. The code that asked for the end therefore carries
        // on in the test, which it would not do in the program.
        app().setEndProcess([this](int exitCode) { m_ends.push_back(exitCode); });
    }

    // The application outlives each fixture, and both lambdas hold a pointer to the fixture.
    // Leaving them installed would let a later error call into a destroyed object.
    void TearDown() override
    {
        app().setErrorBox(&TApplication::showErrorBox);
        app().setEndProcess(&TApplication::endProcess);
    }

    std::vector<Box> m_boxes;
    std::vector<int> m_ends;
    // OK unless a test says otherwise, so an end recorded with this default does not come from the
    // answer.
    TApplication::BoxAnswer m_answer = TApplication::BoxAnswer::Ok;
    std::function<void()> m_duringBox;
    Thrower m_thrower;
};

struct MessageCase
{
    // Becomes part of the test's name, so it must be unique within the suite and hold only
    // letters, digits and underscores.
    const char *name;
    std::string what;
    QString message;
};

void PrintTo(const MessageCase &c, std::ostream *os)
{
    *os << c.name;
}

class ErrorMessage : public testing::TestWithParam<MessageCase>
{
};

// The rule looks at the last character alone: "Disk full" gains a full stop, "Done." stays, and
// "Stop. " becomes "Stop. ." because it ends with a blank. An empty message stays empty.
TEST_P(ErrorMessage, EndsWithOneFullStop)
{
    const MessageCase &c = GetParam();
    EXPECT_EQ(TApplication::errorMessage(std::make_exception_ptr(std::runtime_error(c.what))), c.message);
}

// One character over the limit is cut to the limit, then gets the ellipsis and, since that is not
// a full stop, a full stop as well. The emoji takes two UTF-16 units: after limit - 1 letters its
// first half would just fit, so the cut moves back to limit - 1. The literal with \xDF is split
// because the following e would otherwise be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Messages, ErrorMessage,
    testing::Values(
        MessageCase{"Plain", "Disk full", QStringLiteral("Disk full.")},
        MessageCase{"AlreadyEndsWithAFullStop", "Done.", QStringLiteral("Done.")},
        MessageCase{"Empty", "", QString()},
        MessageCase{"LibraryMissing", LibraryMissing, QString::fromStdString(LibraryMissing)},
        MessageCase{"LibraryNotLoadable", LibraryNotLoadable, QString::fromStdString(LibraryNotLoadable) + u'.'},
        MessageCase{"Cyrillic", "Ошибка чтения!", QStringLiteral("Ошибка чтения!.")},
        MessageCase{"FullStopThenBlank", "Stop. ", QStringLiteral("Stop. .")},
        // Not UTF-8: taken in the system's code page instead.
        MessageCase{"NotUtf8", "Fehler in Stra\xDF" "e", QString::fromLocal8Bit("Fehler in Stra\xDF" "e") + u'.'},
        // Longer than the box shows: cut, never inside a character, and ended with «…».
        MessageCase{"AsLongAsShown", std::string(TApplication::maxShownMessageLength, 'x'),
                    QString(TApplication::maxShownMessageLength, u'x') + u'.'},
        MessageCase{"OneLongerThanShown", std::string(TApplication::maxShownMessageLength, 'x') + ".",
                    QString(TApplication::maxShownMessageLength, u'x') + u"…."},
        MessageCase{"APairAcrossTheCut", std::string(TApplication::maxShownMessageLength - 1, 'x') + "\U0001F600",
                    QString(TApplication::maxShownMessageLength - 1, u'x') + u"…."}),
    [](const testing::TestParamInfo<MessageCase> &info) { return std::string(info.param.name); });

// An int is thrown here, which is no std::exception and so has no what() to show.
TEST(ErrorMessage, OfAnErrorWithoutAMessageIsEmpty)
{
    EXPECT_EQ(TApplication::errorMessage(std::make_exception_ptr(42)), QString());
}

TEST(ErrorBoxText, IsTheMessageABlankLineAndTheTwoAnswers)
{
    EXPECT_EQ(TApplication::errorBoxText(QStringLiteral("Disk full.")),
              QStringLiteral("Disk full.\r\rPress OK to ignore and risk data corruption.\rPress Cancel to kill the program."));
}

// Both events are queued before the loop runs, so a single processEvents call must survive the
// first one's exception to reach the second. The count of 1 shows that it did.
TEST_F(ErrorBoxTest, AHandlerErrorIsShownOnceAndOkGoesOn)
{
    m_thrower.post(Thrower::Runtime);
    m_thrower.post(static_cast<QEvent::Type>(QEvent::User + 2));
    QCoreApplication::processEvents();

    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].caption, Title);
    EXPECT_EQ(m_boxes[0].text, QStringLiteral("Нет доступа к файлу.") + Tail);
    EXPECT_TRUE(m_ends.empty());
    EXPECT_EQ(m_thrower.delivered, 1);
}

// Ending by Cancel counts as a normal end, hence exit code 0 and not an error code.
TEST_F(ErrorBoxTest, CancelEndsTheProcessWithZero)
{
    m_answer = TApplication::BoxAnswer::Cancel;
    m_thrower.post(Thrower::Runtime);
    QCoreApplication::processEvents();

    EXPECT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_ends, std::vector<int>{0});
}

// EAbort stops the handler silently: no box and no end, and the next queued event still arrives.
TEST_F(ErrorBoxTest, AnAbortIsNotShown)
{
    m_thrower.post(Thrower::Abort);
    m_thrower.post(static_cast<QEvent::Type>(QEvent::User + 2));
    QCoreApplication::processEvents();

    EXPECT_TRUE(m_boxes.empty());
    EXPECT_TRUE(m_ends.empty());
    EXPECT_EQ(m_thrower.delivered, 1);
}

// The answer stays OK, so the recorded end can only come from the second error. That error gets no
// box of its own; a second box would run m_duringBox again and raise yet another error.
TEST_F(ErrorBoxTest, AnErrorWhileTheBoxIsUpEndsTheProcessWithZero)
{
    m_duringBox = [this] {
        QEvent event(Thrower::Runtime);
        // Sent, not posted: sendEvent delivers at once, while the box callback is still on the
        // stack. A posted event would wait for the event loop. The event can live on the stack
        // because sendEvent does not take ownership.
        QCoreApplication::sendEvent(&m_thrower, &event);
    };
    m_thrower.post(Thrower::Runtime);
    QCoreApplication::processEvents();

    EXPECT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_ends, std::vector<int>{0});
}

// A handler that Qt calls through a guarded connection.
class Failing final : public QObject
{
public:
    void fail() { throw std::runtime_error("Нет доступа к файлу"); }
};

// The guard has to catch the error before it reaches Qt's signal code, which does not support
// exceptions passing through it. If it got through, the second slot would be skipped and the
// button could be left pressed.
TEST_F(ErrorBoxTest, AGuardedSlotStopsItsErrorAtTheEntryAndQtGoesOn)
{
    QPushButton button(QStringLiteral("Найти"));
    button.show();
    Failing failing;
    QObject::connect(&button, &QPushButton::clicked, &failing, guardedSlot(&failing, &Failing::fail));
    int laterSlots = 0;
    // Connected after the guarded slot, and Qt calls slots in the order of their connection, so
    // this one runs after the failure.
    QObject::connect(&button, &QPushButton::clicked, &button, [&] { ++laterSlots; });

    QTest::mouseClick(&button, Qt::LeftButton);

    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].caption, Title);
    EXPECT_EQ(m_boxes[0].text, QStringLiteral("Нет доступа к файлу.") + Tail);
    EXPECT_EQ(laterSlots, 1) << "the click's signal reached its next slot";
    EXPECT_FALSE(button.isDown());
    EXPECT_TRUE(m_ends.empty());
}

// Of the first three calls only the runtime error opens a box: it yields the fallback -1, the
// second returns its own 7, and the abort is swallowed. The last call shows that a Cancel ends the
// process from a guarded call too.
TEST_F(ErrorBoxTest, AGuardedAnswerFallsBackAfterAnErrorAndAnAbortIsNotShown)
{
    // The return type is spelled out because a lambda that only throws would be deduced as void,
    // which cannot match the int fallback.
    EXPECT_EQ(guarded([]() -> int { throw std::runtime_error("Disk full"); }, -1), -1);
    EXPECT_EQ(guarded([] { return 7; }, -1), 7);
    guarded([] { throw EAbort(); });
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, QStringLiteral("Disk full.") + Tail);

    m_answer = TApplication::BoxAnswer::Cancel;
    guarded([] { throw std::runtime_error("Disk full"); });
    EXPECT_EQ(m_ends, std::vector<int>{0});
}

// The real message box: caption, lines, icon and buttons, answered as a user would.
struct AnswerCase
{
    const char *name;
    // Must close the box, since showErrorBox does not return until it is answered.
    std::function<void(QMessageBox &)> answer;
    TApplication::BoxAnswer result;
};

void PrintTo(const AnswerCase &c, std::ostream *os)
{
    *os << c.name;
}

class ShownErrorBox : public testing::TestWithParam<AnswerCase>
{
};

// showErrorBox blocks in the box's own event loop, so the checks are queued beforehand with a zero
// timer that fires inside that loop. The last step of the callback answers the box and lets the
// call return.
TEST_P(ShownErrorBox, HasOkAndCancelWithTheErrorIcon)
{
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // A failed ASSERT leaves only the lambda, not the test; the flag seen tells the test body
        // whether the checks were reached.
        ASSERT_NE(box, nullptr);
        seen = true;
        EXPECT_EQ(box->windowTitle(), Title);
        EXPECT_EQ(box->text(), QStringLiteral("Disk full.\n\nPress OK to ignore and risk data corruption.\nPress Cancel to kill the program."));
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok | QMessageBox::Cancel);
        GetParam().answer(*box);
    });
    const auto result = TApplication::showErrorBox(Title, TApplication::errorBoxText(QStringLiteral("Disk full.")));
    EXPECT_TRUE(seen);
    EXPECT_EQ(result, GetParam().result);
}

// Each answer is given once by button and once by key, so Enter must belong to OK and Escape to
// Cancel.
INSTANTIATE_TEST_SUITE_P(
    Answers, ShownErrorBox,
    testing::Values(
        AnswerCase{"Ok", [](QMessageBox &box) { box.button(QMessageBox::Ok)->click(); }, TApplication::BoxAnswer::Ok},
        AnswerCase{"EnterTakesOk", [](QMessageBox &box) { QTest::keyClick(&box, Qt::Key_Return); }, TApplication::BoxAnswer::Ok},
        AnswerCase{"Cancel", [](QMessageBox &box) { box.button(QMessageBox::Cancel)->click(); }, TApplication::BoxAnswer::Cancel},
        AnswerCase{"Escape", [](QMessageBox &box) { QTest::keyClick(&box, Qt::Key_Escape); }, TApplication::BoxAnswer::Cancel}),
    [](const testing::TestParamInfo<AnswerCase> &info) { return std::string(info.param.name); });

// Whether a file was opened while it was watched.
class OpenWatch final
{
public:
    // The kernel queues events from here on, so the watch must exist before the action under test.
    // IN_NONBLOCK lets opened() return at once when nothing has happened, instead of waiting for
    // an event.
    explicit OpenWatch(const fs::path &file)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        EXPECT_GE(m_fd, 0);
        EXPECT_GE(inotify_add_watch(m_fd, file.c_str(), IN_OPEN | IN_ACCESS), 0) << file;
    }
    ~OpenWatch() { close(m_fd); }
    OpenWatch(const OpenWatch &) = delete;
    OpenWatch &operator=(const OpenWatch &) = delete;

    // With an empty queue the read fails and gives -1, which counts as not opened. Reading also
    // removes the events, so a later call may answer false after an earlier true; ask once, at the
    // end.
    [[nodiscard]] bool opened() const
    {
        // The kernel writes inotify_event records into this buffer, hence its alignment.
        alignas(inotify_event) char events[4096];
        return read(m_fd, events, sizeof events) > 0;
    }

private:
    int m_fd;
};

// The real box for an error whose message comes from elsewhere. "DIR" in the error and in the
// message shown stands for the test's folder, which holds pic.png.
struct ShownMessageCase
{
    const char *name;
    std::string what;
    std::string message;
};

void PrintTo(const ShownMessageCase &c, std::ostream *os)
{
    *os << c.name;
}

// Takes WithParamInterface and not TestWithParam, because ErrorBoxTest already derives from
// testing::Test and a second such base would be ambiguous.
class ShownErrorMessage : public ErrorBoxTest, public testing::WithParamInterface<ShownMessageCase>
{
};

// Runs an error through guarded() into the real box and inspects the box from a timer inside its
// loop. The watch on pic.png then tells whether showing the message opened the file it names.
TEST_P(ShownErrorMessage, IsPlainTextCutToItsLengthAndShownAtOnceOpeningNothingItNames)
{
    const TestDir dir;
    const auto inFolder = [&](std::string text) {
        for (std::size_t at = text.find("DIR"); at != std::string::npos; at = text.find("DIR", at))
            text.replace(at, 3, dir.path().string());
        return text;
    };
    // The temporary stream closes at the end of this statement, so the test's own opening and
    // writing are over before the watch begins.
    std::ofstream(dir.path() / "pic.png") << "an image";
    const OpenWatch watch(dir.path() / "pic.png");
    const std::string what = inFolder(GetParam().what);
    const QString shown = QString::fromStdString(inFolder(GetParam().message))
                          + QStringLiteral("\n\nPress OK to ignore and risk data corruption.\nPress Cancel to kill the program.");

    // Replaces the recorder that SetUp installed with the real box. The recorder for ending the
    // process stays, so m_ends is still meaningful, while m_boxes is not filled here.
    app().setErrorBox(&TApplication::showErrorBox);
    QElapsedTimer clock;
    clock.start();
    // Stays -1 if the callback never finds a box, which the first check after the call reports.
    qint64 shownAfterMs = -1;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // The time is taken before the grab, which paints the box: a label treating the text as
        // markup would have to load the image to draw it.
        shownAfterMs = clock.elapsed();
        (void)box->grab();
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->text(), shown);
        // The name Qt itself gives to the label that holds a message box's text. Looking at the
        // label as well as at text() checks what is displayed, not just what was set.
        const auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(shownText(*label), shown);
        box->button(QMessageBox::Ok)->click();
    });
    guarded([&] { throw std::runtime_error(what); });

    EXPECT_GE(shownAfterMs, 0) << "no box";
    // A generous limit that matters for the ten-megabyte message: laying out the whole text before
    // cutting it could take far longer.
    EXPECT_LT(shownAfterMs, 10000);
    EXPECT_TRUE(m_ends.empty());
    EXPECT_FALSE(watch.opened()) << "the box read the image its message names";
}

// The markup must come back character for character, with only a full stop added. The long message
// has 10 << 20 = 10,485,760 letters, of which the first maxShownMessageLength remain, followed by
// the ellipsis and the full stop.
INSTANTIATE_TEST_SUITE_P(
    Messages, ShownErrorMessage,
    testing::Values(
        ShownMessageCase{"Markup", "<img src='DIR/pic.png'><a href='file:///etc/passwd'>Обновить справочник</a>",
                         "<img src='DIR/pic.png'><a href='file:///etc/passwd'>Обновить справочник</a>."},
        ShownMessageCase{"TenMegabytes", std::string(10 << 20, 'w'),
                         std::string(TApplication::maxShownMessageLength, 'w') + "…."}),
    [](const testing::TestParamInfo<ShownMessageCase> &info) { return std::string(info.param.name); });

TEST(ApplicationIcon, IsOne62By64ImageWith32BitsPerPixel)
{
    QFile file(QStringLiteral(":/MAINICON"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray ico = file.readAll();
    // An icon file starts with a 6-byte header and one 16-byte entry per image, so 22 bytes is the
    // least that the reads below need.
    ASSERT_GE(ico.size(), 22);
    const auto *bytes = reinterpret_cast<const uchar *>(ico.constData());
    EXPECT_EQ(qFromLittleEndian<quint16>(bytes + 2), 1u); // an icon
    EXPECT_EQ(qFromLittleEndian<quint16>(bytes + 4), 1u); // with one image
    // Width and height are single bytes in the entry, so they need no byte-order conversion,
    // unlike the 16-bit fields around them.
    EXPECT_EQ(bytes[6], 62);
    EXPECT_EQ(bytes[7], 64);
    EXPECT_EQ(qFromLittleEndian<quint16>(bytes + 12), 32u);

    // The file's header could be right and the icon still not be in use, so the application's own
    // window icon is checked as well.
    const QList<QSize> sizes = QApplication::windowIcon().availableSizes();
    EXPECT_EQ(sizes, QList<QSize>{QSize(62, 64)});
    const QImage image = QApplication::windowIcon().pixmap(QSize(62, 64)).toImage();
    EXPECT_TRUE(image.hasAlphaChannel());
}

// --- The real start-up in a process of its own -------------------------------------------

enum class Setup { Demo, NoBase, BaseWithoutDatabase, LibraryNotLoadable };

struct ProbeCase
{
    const char *name;
    Setup setup;
    QStringList arguments;
    // Separate from the "return" line in the report: a run cut short by Cancel prints "end 0" and
    // has no "return" line at all.
    int exitCode;
    std::vector<std::string> boxes;  // the box texts, in order
    std::vector<std::string> lines;  // further lines of the report, in order
};

// The report is read line by line, so a break inside a message would split its entry. Each
// carriage return or line feed becomes a backslash and a letter: the two returns before "Press OK"
// turn into the four characters \r\r.
std::string escaped(std::string text)
{
    std::string result;
    for (const char c : text)
        result += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    return result;
}

// Rebuilds the line the probe prints for a box: the caption, a bar, then the escaped text. The
// message must already end as errorMessage would leave it, as this adds no full stop.
std::string boxLine(const std::string &message)
{
    return "box " + Title.toStdString() + "|" + escaped(message + Tail.toStdString());
}

const std::string ShownDemo = "shown visible=1 exposed=1 rows=3 current=0 navigator=2/4 focus=EditFind"
                              " title=Справочник ОКУН " OKUN_VERSION " apptitle=Справочник ОКУН " OKUN_VERSION;
// The window after a failed open: no rows, and current=-1 where the demo data gives 0.
const std::string ShownEmpty = "shown visible=1 exposed=1 rows=0 current=-1 navigator=0/4 focus=EditFind"
                               " title=Справочник ОКУН " OKUN_VERSION " apptitle=Справочник ОКУН " OKUN_VERSION;
// The two ends differ in closes alone: Exit leaves the loop without closing the window. In both,
// the connection, table and query must be reported as closed by then.
const std::string QuitByExit = "quit closes=0 connected=0 table=0 query=0";
const std::string QuitByClose = "quit closes=1 connected=0 table=0 query=0";

void PrintTo(const ProbeCase &c, std::ostream *os)
{
    *os << c.name;
}

class Probe : public testing::TestWithParam<ProbeCase>
{
};

// The probe inherits the current directory, which TestDir has moved to the new folder, so it finds
// BASE/ exactly as this switch leaves it. dir must therefore live until the probe has ended.
TEST_P(Probe, EndsWithTheExitCodeAndReport)
{
    const ProbeCase &c = GetParam();
    TestDir dir;
    switch (c.setup) {
    case Setup::Demo:
        dir.makeDatabase(DemoSql);
        break;
    case Setup::NoBase:
        break;
    case Setup::BaseWithoutDatabase:
        // The engine alone, without okun.db: connecting works and the failure comes later, from
        // the missing OKUN table.
        dir.installEngine();
        break;
    case Setup::LibraryNotLoadable:
        // The file exists but is no library, which must give the "could not be loaded" message and
        // not the one for a missing file.
        fs::create_directories("BASE");
        std::ofstream("BASE/libsqlite3.so") << "not a library\n";
        break;
    }

    QProcess probe;
    probe.start(QStringLiteral(OKUN_PROBE), c.arguments);
    const bool ended = probe.waitForFinished(60000);
    // The probe's error output, a sanitizer's report among it, goes with any failure.
    const std::string errors = probe.readAllStandardError().toStdString();
    ASSERT_TRUE(ended) << "the probe did not end\n" << errors;
    // Checked before the exit code, which means nothing after a crash.
    ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit) << errors;
    EXPECT_EQ(probe.exitCode(), c.exitCode) << errors;

    std::vector<std::string> boxes;
    std::vector<std::string> lines;
    const QStringList report = QString::fromUtf8(probe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // Boxes and other lines go to separate lists. Order is checked within each list, but not
    // between a box and the lines around it.
    for (const QString &line : report)
        (line.startsWith(u"box ") ? boxes : lines).push_back(line.toStdString());
    EXPECT_EQ(boxes, c.boxes) << errors;
    EXPECT_EQ(lines, c.lines) << errors;
}

// Both texts already end with a full stop, so the box shows them as they are and boxLine can take
// them directly.
const std::string StepFailed = "Start-up step failed.";
const std::string HandlerFailed = "Handler failed.";

// A start-up error answered with OK returns 217, while Cancel, or a second error during the box,
// ends the process at once with 0. An error in a handler answered with OK lets the run continue to
// "after-error" and a normal return 0.
INSTANTIATE_TEST_SUITE_P(
    Runs, Probe,
    testing::Values(
        // Both ways of ending after a normal start; only closing the window closes it.
        ProbeCase{"Exit", Setup::Demo, {"--then=exit"}, 0, {}, {ShownDemo, QuitByExit, "return 0"}},
        ProbeCase{"CloseWindow", Setup::Demo, {"--then=close"}, 0, {}, {ShownDemo, QuitByClose, "return 0"}},
        // Failed opens: the box once, then an empty window that ends cleanly either way.
        ProbeCase{"LibraryMissingOkThenExit", Setup::NoBase, {"--box=ok", "--then=exit"}, 0,
                  {boxLine(LibraryMissing)}, {ShownEmpty, QuitByExit, "return 0"}},
        ProbeCase{"LibraryMissingOkThenClose", Setup::NoBase, {"--box=ok", "--then=close"}, 0,
                  {boxLine(LibraryMissing)}, {ShownEmpty, QuitByClose, "return 0"}},
        ProbeCase{"LibraryMissingCancel", Setup::NoBase, {"--box=cancel", "--then=exit"}, 0,
                  {boxLine(LibraryMissing)}, {"end 0"}},
        ProbeCase{"LibraryNotLoadable", Setup::LibraryNotLoadable, {"--box=ok", "--then=exit"}, 0,
                  {boxLine(LibraryNotLoadable + ".")}, {ShownEmpty, QuitByExit, "return 0"}},
        ProbeCase{"DatabaseMissing", Setup::BaseWithoutDatabase, {"--box=ok", "--then=close"}, 0,
                  {boxLine("SQL Error: SQL logic error: no such table: OKUN.")}, {ShownEmpty, QuitByClose, "return 0"}},
        // Errors in start-up: not shown before the application is initialised; 217 after OK.
        ProbeCase{"TitleFails", Setup::Demo, {"--fail=title", "--box=ok"}, 217, {}, {"return 217"}},
        ProbeCase{"InitializeFails", Setup::Demo, {"--fail=initialize", "--box=ok"}, 217, {}, {"return 217"}},
        ProbeCase{"FormMainFailsOk", Setup::Demo, {"--fail=formmain", "--box=ok"}, 217, {boxLine(StepFailed)}, {"return 217"}},
        ProbeCase{"AboutFailsOk", Setup::Demo, {"--fail=about", "--box=ok"}, 217, {boxLine(StepFailed)}, {"return 217"}},
        ProbeCase{"Data1FailsOk", Setup::Demo, {"--fail=data1", "--box=ok"}, 217, {boxLine(StepFailed)}, {"return 217"}},
        ProbeCase{"RunFailsOk", Setup::Demo, {"--fail=run", "--box=ok"}, 217, {boxLine(StepFailed)}, {"return 217"}},
        ProbeCase{"Data1FailsCancel", Setup::Demo, {"--fail=data1", "--box=cancel"}, 0, {boxLine(StepFailed)}, {"end 0"}},
        ProbeCase{"StartupErrorDuringTheBox", Setup::Demo, {"--fail=about", "--box=nested"}, 0, {boxLine(StepFailed)}, {"end 0"}},
        // Errors in handlers while the loop runs.
        ProbeCase{"HandlerErrorOk", Setup::Demo, {"--box=ok", "--then=error-exit"}, 0,
                  {boxLine(HandlerFailed)}, {ShownDemo, "after-error", QuitByExit, "return 0"}},
        ProbeCase{"HandlerErrorCancel", Setup::Demo, {"--box=cancel", "--then=error-exit"}, 0,
                  {boxLine(HandlerFailed)}, {ShownDemo, "end 0"}},
        ProbeCase{"HandlerErrorDuringTheBox", Setup::Demo, {"--box=nested", "--then=error-exit"}, 0,
                  {boxLine(HandlerFailed)}, {ShownDemo, "end 0"}},
        ProbeCase{"HandlerAbort", Setup::Demo, {"--box=ok", "--then=abort-exit"}, 0,
                  {}, {ShownDemo, "after-error", QuitByExit, "return 0"}},
        ProbeCase{"ErrorWhileEnding", Setup::Demo, {"--box=ok", "--then=quit-error"}, 0,
                  {}, {ShownDemo, QuitByExit, "return 0"}}),
    [](const testing::TestParamInfo<ProbeCase> &info) { return std::string(info.param.name); });

// --- The program itself, driven like a user on a virtual X display ----------------------

// Runs a program in the current directory under Xvfb and does what the actions say. Each
// action waits up to 20 s for a shown window of the program of its kind and prints the kind and
// the window's title; a window that does not come is reported and ends the actions.
//   ok, cancel   the error box (a dialog) answered with Enter or Escape
//   exit         the main window: Exit, at the left of its menu bar, clicked
//   wmclose      the main window closed as a window manager does (WM_DELETE_WINDOW)
// Then prints the program's standard output, each line after "program: ", and its exit code.
// Arguments: <scripts' common helpers> <xwindow helper> <program> [its arguments] -- <action>...
const char *const DriveProgram = R"sh(
. "$1"; shift
xwindow="$1"; shift
program=("$1"); shift
while [ $# -gt 0 ] && [ "$1" != -- ]; do program+=("$1"); shift; done
shift
start_display || exit 1
trap stop_display EXIT
output=$(mktemp)
"${program[@]}" > "$output" & pid=$!
window() { # $1: main or dialog
    for attempt in $(seq 200); do
        for w in $(xdotool search --onlyvisible --name 'ОКУН' 2>/dev/null); do
            # A window found may be gone by now (the error box just answered): skip it.
            type=$("$xwindow" type "$w" 2>/dev/null) || continue
            name=$(xdotool getwindowname "$w" 2>/dev/null) || continue
            kind=main
            [ "$type" = _NET_WM_WINDOW_TYPE_DIALOG ] && kind=dialog
            if [ "$kind" = "$1" ]; then
                echo "$1: $name" >&2
                echo "$w"
                return 0
            fi
        done
        kill -0 $pid 2>/dev/null || break
        sleep 0.1
    done
    echo "no $1 window" >&2
    return 1
}
for action in "$@"; do
    case "$action" in
    ok) window dialog > /dev/null 2>> "$output.seen" && sleep 0.3 && xdotool key Return ;;
    cancel) window dialog > /dev/null 2>> "$output.seen" && sleep 0.3 && xdotool key Escape ;;
    exit) w=$(window main 2>> "$output.seen") && sleep 0.3 && click_exit "$w" ;;
    wmclose) w=$(window main 2>> "$output.seen") && sleep 0.3 && "$xwindow" delete "$w" ;;
    esac || break
done
for attempt in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
kill $pid 2>/dev/null
wait $pid
code=$?
cat "$output.seen" 2>/dev/null
sed 's/^/program: /' "$output"
rm -f "$output" "$output.seen"
echo "exit=$code"
)sh";

struct ProgramCase
{
    const char *name;
    Setup setup;
    QStringList program; // the program and its arguments
    // Carried out in order; the first one that fails ends the sequence.
    QStringList actions;
    // In the order the script prints: the windows it saw, then the program's own output with its
    // prefix, then the exit code.
    std::vector<std::string> lines; // what the run prints
};

void PrintTo(const ProgramCase &c, std::ostream *os)
{
    *os << c.name;
}

class Program : public testing::TestWithParam<ProgramCase>
{
};

// Runs DriveProgram through bash in the test's folder and compares its whole standard output. An
// unexpected line from the program fails the test as much as a missing one.
TEST_P(Program, ShowsItsWindowsAndEndsWithZero)
{
    for (const QString &tool : {QStringLiteral("Xvfb"), QStringLiteral("xdotool")})
        ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool.toStdString() << " is missing: run tools/setup.sh";
    const ProgramCase &c = GetParam();
    TestDir dir;
    // Only Demo fills the folder here; with another setup it stays empty, which is what the NoBase
    // cases need.
    if (c.setup == Setup::Demo)
        dir.makeDatabase(DemoSql);

    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A platform plugin chosen for the tests would otherwise be inherited, and the program might
    // then open no window on the X display for xdotool to find.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    run.setProcessEnvironment(environment);
    // After -c and the script, bash takes the next argument, "drive", as $0, so the helpers' path
    // is $1 and the xwindow helper follows. The "--" tells the script where the program's
    // arguments stop and the actions start.
    run.start(QStringLiteral("bash"),
              QStringList{QStringLiteral("-c"), QString::fromUtf8(DriveProgram), QStringLiteral("drive"),
                          QStringLiteral(OKUN_COMMON_SH), QStringLiteral(OKUN_XWINDOW)}
                  + c.program + QStringList{QStringLiteral("--")} + c.actions);
    // The script's own waits must fit in this. Two actions of about 20 s each and about 10 s for
    // the program to end make 50 s, well below the 90 s allowed.
    const bool ended = run.waitForFinished(90000);
    // The programs' own error output, a sanitizer's report among it, goes with any failure.
    const std::string errors = run.readAllStandardError().toStdString();
    ASSERT_TRUE(ended) << "the run did not end\n" << errors;
    std::vector<std::string> lines;
    for (const QString &line : QString::fromUtf8(run.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
        lines.push_back(line.toStdString());
    EXPECT_EQ(lines, c.lines) << "error output of the run:\n" << errors;
}

// The script prints the window's kind before its title, so these lines check the caption and also
// which kind of window appeared.
const std::string MainWindowShown = "main: " + Title.toStdString();
const std::string ErrorBoxShown = "dialog: " + Title.toStdString();
const QStringList Okun{QStringLiteral(OKUN_PROGRAM)};

// The program itself prints nothing in these runs. The probe does, and its closes=1 shows that
// WM_DELETE_WINDOW went through the window's close handling and did not merely end the process.
INSTANTIATE_TEST_SUITE_P(
    Runs, Program,
    testing::Values(
        ProgramCase{"Exit", Setup::Demo, Okun, {QStringLiteral("exit")}, {MainWindowShown, "exit=0"}},
        ProgramCase{"WindowManagerCloses", Setup::Demo, Okun, {QStringLiteral("wmclose")}, {MainWindowShown, "exit=0"}},
        ProgramCase{"LibraryMissingOkThenExit", Setup::NoBase, Okun, {QStringLiteral("ok"), QStringLiteral("exit")},
                    {ErrorBoxShown, MainWindowShown, "exit=0"}},
        ProgramCase{"LibraryMissingCancel", Setup::NoBase, Okun, {QStringLiteral("cancel")}, {ErrorBoxShown, "exit=0"}},
        // The start-up probe shows that the window manager's close runs the close handling.
        ProgramCase{"WindowManagerClosesTheProbe", Setup::Demo, {QStringLiteral(OKUN_PROBE)}, {QStringLiteral("wmclose")},
                    {MainWindowShown, "program: " + ShownDemo, "program: " + QuitByClose, "program: return 0", "exit=0"}}),
    [](const testing::TestParamInfo<ProgramCase> &info) { return std::string(info.param.name); });

} // namespace
