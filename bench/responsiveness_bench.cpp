// How the main window answers on a million-row classifier: the navigator's Last and First, a
// page down in the grid, a further search step, a locate and the painting of one screenful.
// Each runs on the real window, drawn offscreen, and includes the processing of the events it
// leaves pending, so that the grid has really been drawn again when the time is taken. The
// same operations on a table the size of the demo classifier (373 rows) stand beside them.
#include "app/application.h"
#include "bench/benchsupport.h"
#include "data/dt1.h"
#include "tests/support/programobjects.h"
#include "ui/about/abt.h"
#include "ui/main/dbnavigator.h"
#include "ui/main/mnfrm.h"
#include "ui/main/rxdbgrid.h"

#include <benchmark/benchmark.h>

#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

constexpr int demoRows = 373;
const int largeRows = benchsupport::benchRows(1'000'000);

// Counts the paint events a widget receives.
class PaintCounter final : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// The main window, the About window and the data module as start-up makes them, shown.
class MainWindow final
{
public:
    explicit MainWindow(int rows) : m_rows(rows)
    {
        benchsupport::enterGeneratedClassifier(rows);
        createProgramObjects(m_form, m_about, m_data);
        m_form->setMessageHandler([this](const QString &, const QString &) { ++m_messages; });
        m_form->show();
        m_form->activateWindow();
        const QDeadlineTimer deadline(5000);
        while (!(m_form->windowHandle()->isExposed() && m_form->isActiveWindow()) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!m_data->ZTableCODEVDT.Active() || m_data->ZTableCODEVDT.recordCount() != rows)
            throw std::runtime_error("the main window came up without the table");
        grid()->viewport()->installEventFilter(&m_paintCounter);
        settle();
    }

    ~MainWindow()
    {
        destroyProgramObjects(m_form, m_about, m_data);
    }

    MainWindow(const MainWindow &) = delete;
    MainWindow &operator=(const MainWindow &) = delete;

    [[nodiscard]] int rows() const { return m_rows; }
    [[nodiscard]] TFormMain &form() const { return *m_form; }
    [[nodiscard]] ZTable &table() const { return m_data->ZTableCODEVDT; }
    [[nodiscard]] TRxDBGrid *grid() const { return m_form->findChild<TRxDBGrid *>(QStringLiteral("RxDBGridCode")); }
    [[nodiscard]] TDBNavigator *navigator() const
    {
        return m_form->findChild<TDBNavigator *>(QStringLiteral("DBNavigator1"));
    }
    [[nodiscard]] QLineEdit *edit() const { return m_form->findChild<QLineEdit *>(QStringLiteral("EditFind")); }
    [[nodiscard]] int messages() const { return m_messages; }
    [[nodiscard]] int paints() const { return m_paintCounter.paints; }

    // Everything pending is handled: posted events, the grid's repaint among them.
    static void settle()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

private:
    int m_rows;
    std::unique_ptr<TData1> m_data;
    std::unique_ptr<TFormMain> m_form;
    std::unique_ptr<TAbout> m_about;
    int m_messages = 0;
    PaintCounter m_paintCounter;
};

// One window at a time, kept while the benchmarks of one table size run one after another;
// it goes before the application object.
std::unique_ptr<MainWindow> shownWindow;

MainWindow &mainWindow(int rows)
{
    if (!shownWindow || shownWindow->rows() != rows) {
        shownWindow.reset();
        shownWindow = std::make_unique<MainWindow>(rows);
    }
    return *shownWindow;
}

// A key pressed and released on a widget, as the keyboard delivers it.
void keyClick(QWidget *widget, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

// Times `operation` followed by the handling of what it left pending; `prepare` runs untimed
// before each one. Reports how many times the grid was painted in the timed part, per operation.
template <typename Prepare, typename Operation>
void measure(benchmark::State &state, MainWindow &window, Prepare prepare, Operation operation)
{
    int paints = 0;
    for (auto _ : state) {
        state.PauseTiming();
        prepare();
        MainWindow::settle();
        const int paintsBefore = window.paints();
        state.ResumeTiming();
        operation();
        MainWindow::settle();
        paints += window.paints() - paintsBefore;
    }
    state.counters["rows"] = window.table().recordCount();
    state.counters["grid_paints"] = benchmark::Counter(paints, benchmark::Counter::kAvgIterations);
}

void BM_NavigatorLast(benchmark::State &state)
{
    MainWindow &window = mainWindow(int(state.range(0)));
    QToolButton *last = window.navigator()->button(TDBNavigator::Last);
    measure(state, window, [&] { window.table().first(); }, [&] { last->click(); });
    if (window.table().recNo() != window.table().recordCount() - 1)
        state.SkipWithError("Last did not reach the last record");
}

void BM_NavigatorFirst(benchmark::State &state)
{
    MainWindow &window = mainWindow(int(state.range(0)));
    QToolButton *first = window.navigator()->button(TDBNavigator::First);
    measure(state, window, [&] { window.table().last(); }, [&] { first->click(); });
    if (window.table().recNo() != 0)
        state.SkipWithError("First did not reach the first record");
}

void BM_GridPageDown(benchmark::State &state)
{
    MainWindow &window = mainWindow(int(state.range(0)));
    TRxDBGrid *grid = window.grid();
    grid->setFocus();
    window.table().first();
    int before = 0;
    bool moved = true;
    measure(
        state, window,
        [&] {
            if (window.table().eof() || window.table().recNo() >= window.table().recordCount() - 1)
                window.table().first();
            before = window.table().recNo();
        },
        [&] {
            keyClick(grid, Qt::Key_PageDown);
            moved = moved && window.table().recNo() > before;
        });
    if (!moved)
        state.SkipWithError("a page down did not move the record");
}

// The text is one of the generated names' commonest words, so the stepping has many matches.
void BM_FurtherSearchStep(benchmark::State &state)
{
    MainWindow &window = mainWindow(int(state.range(0)));
    window.edit()->setText(QStringLiteral("ремонт"));
    window.form().SpeedButtonFindClick();
    const int messagesBefore = window.messages();
    measure(state, window, [] {}, [&] { window.form().SpeedButtonFindClick(); });
    if (window.messages() != messagesBefore)
        state.SkipWithError("a search step found nothing");
}

// Locates, in turn, a code near the beginning and one near the end of the table.
void BM_Locate(benchmark::State &state)
{
    MainWindow &window = mainWindow(int(state.range(0)));
    ZTable &table = window.table();
    const std::string codes[2] = {std::string(table.displayText(table.rowAt(table.recordCount() / 10), FieldCODE)),
                                  std::string(table.displayText(table.rowAt(table.recordCount() * 9 / 10), FieldCODE))};
    std::size_t next = 0;
    bool found = true;
    measure(state, window, [] {}, [&] {
        found = table.locate(std::string_view(codes[next])) && found;
        next ^= 1U;
    });
    if (!found)
        state.SkipWithError("a locate found nothing");
}

// One screenful in the middle of the table, drawn at once.
void BM_PaintScreenful(benchmark::State &state)
{
    MainWindow &window = mainWindow(int(state.range(0)));
    window.table().setRecNo(window.table().recordCount() / 2);
    QWidget *viewport = window.grid()->viewport();
    measure(state, window, [] {}, [&] { viewport->repaint(); });
}

// All the operations on the small table first, then on the large one, so that each window
// is built once.
void registerBenchmarks()
{
    const std::pair<const char *, void (*)(benchmark::State &)> operations[] = {
        {"BM_NavigatorLast", BM_NavigatorLast},         {"BM_NavigatorFirst", BM_NavigatorFirst},
        {"BM_GridPageDown", BM_GridPageDown},           {"BM_FurtherSearchStep", BM_FurtherSearchStep},
        {"BM_Locate", BM_Locate},                       {"BM_PaintScreenful", BM_PaintScreenful}};
    for (const int rows : {demoRows, largeRows}) {
        for (const auto &[name, function] : operations)
            benchmark::RegisterBenchmark(name, function)->Arg(rows)->Unit(benchmark::kMillisecond)->UseRealTime();
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argc, argv);
    application.initialize();
    application.setErrorBox([](const QString &, const QString &text) {
        std::fprintf(stderr, "error box: %s\n", text.toUtf8().constData());
        std::abort();
        return TApplication::BoxAnswer::Ok;
    });
    registerBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    shownWindow.reset();
    benchmark::Shutdown();
    return 0;
}
