// The import window reading and checking a published text in box characters, beside okunmkdb
// --check on the same file. The window is the program's own: shown offscreen, its openFile()
// called from a running event loop, its reading on the thread that ImportTask starts, the time
// taken up to the paint that shows the read-finished state (the count of entries). okunmkdb runs
// as a process of its own, a fresh one each time, on the same file, which is in the page cache.
// Beside the times, what the user sees while waiting, observed from the GUI thread: the longest
// wait between two moves of the progress bar (from openFile() to the first, and from the last to
// the finished state, included), and the longest gap between two turns of the event loop,
// probed by a 10 ms timer.
#include "app/application.h"
#include "bench/benchsupport.h"
#include "tests/support/generator.h"
#include "ui/import/importwindow.h"

#include <benchmark/benchmark.h>

#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QTimer>
#include <QWindow>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char **environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration span)
{
    return std::chrono::duration<double, std::milli>(span).count();
}

// The generated text, made once per process in a folder of its own and read once so that it
// is in the page cache.
class GeneratedText final
{
public:
    explicit GeneratedText(int rows)
        : m_rows(rows)
        , m_folder(fs::temp_directory_path()
                   / ("okun-bench-importwindow-" + std::to_string(rows) + "-" + std::to_string(::getpid())))
    {
        fs::create_directories(m_folder / "BASE");
        {
            std::ofstream out(text(), std::ios::binary);
            const std::size_t written = writePublishedText(out, rows, 20261215u).size();
            if (!out || written != static_cast<std::size_t>(rows))
                throw std::runtime_error("the published text could not be written");
        }
        std::ifstream in(text(), std::ios::binary);
        std::vector<char> buffer(std::size_t(1) << 20);
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
        }
    }
    ~GeneratedText()
    {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    GeneratedText(const GeneratedText &) = delete;
    GeneratedText &operator=(const GeneratedText &) = delete;

    [[nodiscard]] int rows() const { return m_rows; }
    [[nodiscard]] double megabytes() const { return double(fs::file_size(text())) / 1e6; }
    [[nodiscard]] std::string text() const { return (m_folder / "okun.txt").string(); }
    // Where the window would write; nothing is written there.
    [[nodiscard]] std::string database() const { return (m_folder / "BASE" / "okun.db").string(); }
    [[nodiscard]] fs::path file(const char *name) const { return m_folder / name; }

private:
    int m_rows;
    fs::path m_folder;
};

std::unique_ptr<GeneratedText> generated;

const GeneratedText &generatedText(int rows)
{
    if (!generated || generated->rows() != rows) {
        generated.reset();
        generated = std::make_unique<GeneratedText>(rows);
    }
    return *generated;
}

std::string fileText(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// okunmkdb --check on the text as a process of its own; returns its time from the spawn to its
// end. Throws when it fails or does not report every entry and no problem.
double runCheck(const GeneratedText &input)
{
    const std::string out = input.file("check.out").string();
    const std::string err = input.file("check.err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string program = OKUN_MKDB;
    std::string check = "--check";
    std::string text = input.text();
    std::string database = input.database();
    char *arguments[] = {program.data(), check.data(), text.data(), database.data(), nullptr};

    const Clock::time_point start = Clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, environ);
    int status = 0;
    const bool waited = spawned == 0 && ::waitpid(child, &status, 0) == child;
    const double ms = milliseconds(Clock::now() - start);
    posix_spawn_file_actions_destroy(&actions);

    if (!waited)
        throw std::runtime_error("okunmkdb could not be started");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("okunmkdb --check failed: " + fileText(err));
    const std::size_t rows = static_cast<std::size_t>(input.rows());
    const std::string expected = ": published text in utf-8, " + std::to_string(rows)
                                 + (rows == 1 ? " entry" : " entries") + ", 0 problems\n";
    const std::string said = fileText(out);
    if (!said.ends_with(expected))
        throw std::runtime_error("okunmkdb --check said \"" + said + "\", not that it read " + std::to_string(rows)
                                 + " entries without a problem");
    return ms;
}

// What one reading in the window took, and what the user saw meanwhile.
struct WindowReading
{
    double readMs = 0;
    double progressGapMs = 0;   // the longest time the progress bar stood still
    double firstMoveMs = 0;     // from openFile() to the bar's first move above 0; the read time if none
    int moves = 0;              // changes of the bar's value
    double loopGapMs = 0;       // the longest gap between two turns of the event loop
    std::size_t entries = 0;
    std::size_t problems = 0;
};

// Ends the event loop at the first paint of the count of entries or of the message once the
// window shows no step running: the reading has ended, well or not.
class FinishedShown final : public QObject
{
public:
    FinishedShown(const ImportWindow &window, QEventLoop &loop) : m_window(window), m_loop(loop) {}
    bool armed = false; // set once openFile() has been called
    bool seen = false;
    Clock::time_point at;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && armed && !seen && !m_window.busy()) {
            at = Clock::now();
            seen = true;
            m_loop.quit();
        }
        return false;
    }

private:
    const ImportWindow &m_window;
    QEventLoop &m_loop;
};

// Opens the text in a new window of the program, shown offscreen, and runs the event loop until
// the window has painted the finished reading. Throws when it does not finish, or shows a
// reading other than the generated one.
WindowReading readInWindow(const GeneratedText &input)
{
    ImportWindow window(importPlacesFor(QString::fromStdString(input.database()), QCoreApplication::applicationDirPath()));
    window.show();
    const QDeadlineTimer exposed(10000);
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && !exposed.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Unexposed, it would never paint the end of its reading.
    if (!(window.windowHandle() && window.windowHandle()->isExposed()))
        throw std::runtime_error("the window was not exposed within ten seconds");
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();

    auto *bar = window.findChild<QProgressBar *>(QStringLiteral("ProgressBar"));
    auto *counts = window.findChild<QLabel *>(QStringLiteral("LabelCounts"));
    auto *message = window.findChild<QLabel *>(QStringLiteral("LabelMessage"));
    if (!bar || !counts || !message)
        throw std::runtime_error("the window has no ProgressBar, LabelCounts or LabelMessage");

    QEventLoop loop;
    FinishedShown finished(window, loop);
    counts->installEventFilter(&finished);
    message->installEventFilter(&finished);

    WindowReading result;
    Clock::time_point start;
    Clock::time_point lastMove;
    Clock::time_point lastTurn;
    bool moved = false;
    const QMetaObject::Connection progress = QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) {
        const Clock::time_point now = Clock::now();
        result.progressGapMs = std::max(result.progressGapMs, milliseconds(now - lastMove));
        lastMove = now;
        ++result.moves;
        if (value > 0 && !moved) {
            moved = true;
            result.firstMoveMs = milliseconds(now - start);
        }
    });
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        result.loopGapMs = std::max(result.loopGapMs, milliseconds(now - lastTurn));
        lastTurn = now;
    });
    bool timedOut = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setInterval(600000);
    QObject::connect(&deadline, &QTimer::timeout, [&] {
        timedOut = true;
        loop.quit();
    });

    const QString path = QString::fromStdString(input.text());
    QTimer::singleShot(0, &window, [&] {
        start = lastMove = lastTurn = Clock::now();
        probe.start();
        deadline.start();
        window.openFile(path);
        finished.armed = true;
    });
    loop.exec();
    probe.stop();
    deadline.stop();
    QObject::disconnect(progress);
    counts->removeEventFilter(&finished);
    message->removeEventFilter(&finished);
    if (timedOut || !finished.seen)
        throw std::runtime_error("the window did not show the end of its reading within ten minutes");
    if (!window.reading())
        throw std::runtime_error("the window read nothing: " + message->text().toStdString());

    result.readMs = milliseconds(finished.at - start);
    result.progressGapMs = std::max(result.progressGapMs, milliseconds(finished.at - lastMove));
    result.loopGapMs = std::max(result.loopGapMs, milliseconds(finished.at - lastTurn));
    if (!moved)
        result.firstMoveMs = result.readMs;
    result.entries = window.reading()->entries.size();
    result.problems = window.reading()->problems.size();
    const QString count = QLocale(QLocale::Russian).toString(input.rows());
    if (result.entries != static_cast<std::size_t>(input.rows()) || result.problems != 0 || !counts->text().contains(count))
        throw std::runtime_error("the window read " + std::to_string(result.entries) + " entries with "
                                 + std::to_string(result.problems) + " problems and shows \""
                                 + counts->text().toStdString() + "\", not the " + std::to_string(input.rows())
                                 + " entries generated without a problem");
    return result;
}

// Each iteration runs okunmkdb --check and then the window's reading of the same file, so that
// both see the same machine and page cache. The case's time is the window's.
void BM_WindowReadVsCheck(benchmark::State &state)
{
    const int rows = benchsupport::benchRows(maxGeneratedRows);
    double checkMs = 0;
    double readMs = 0;
    double firstMoveMs = 0;
    double progressGapMs = 0;
    double loopGapMs = 0;
    int moves = 0;
    std::size_t entries = 0;
    const GeneratedText *input = nullptr;
    try {
        input = &generatedText(rows);
    } catch (const std::exception &error) {
        state.SkipWithError(error.what());
        return;
    }
    for (auto _ : state) {
        try {
            checkMs += runCheck(*input);
            const WindowReading reading = readInWindow(*input);
            state.SetIterationTime(reading.readMs / 1000.0);
            readMs += reading.readMs;
            firstMoveMs += reading.firstMoveMs;
            progressGapMs = std::max(progressGapMs, reading.progressGapMs);
            loopGapMs = std::max(loopGapMs, reading.loopGapMs);
            moves += reading.moves;
            entries = reading.entries;
        } catch (const std::exception &error) {
            state.SkipWithError(error.what());
            break;
        }
    }
    if (state.error_occurred())
        return;
    const double n = double(state.iterations());
    state.counters["check_ms"] = checkMs / n;
    state.counters["window_read_ms"] = readMs / n;
    state.counters["read_to_check"] = readMs / checkMs;
    state.counters["progress_gap_ms"] = progressGapMs;
    state.counters["first_move_ms"] = firstMoveMs / n;
    state.counters["progress_moves"] = moves / n;
    state.counters["loop_gap_ms"] = loopGapMs;
    state.counters["entries"] = double(entries);
    state.counters["rows"] = rows;
    state.counters["text_MB"] = input->megabytes();
}
BENCHMARK(BM_WindowReadVsCheck)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the import window's program sets itself up.
    TApplication::setTitle(QStringLiteral("Загрузка классификатора ОКУН"));
    TApplication application(argc, argv);
    application.initialize();
    application.setErrorBox([](const QString &, const QString &text) {
        std::fprintf(stderr, "error box: %s\n", text.toUtf8().constData());
        std::abort();
        return TApplication::BoxAnswer::Ok;
    });
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    generated.reset();
    benchmark::Shutdown();
    return 0;
}
