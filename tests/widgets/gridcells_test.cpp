// On a large classifier the grid's model converts only the cells the grid shows: the first
// showing, every move across the table and every full repaint ask for no more than the visible
// rows' cells.
#include "app/application.h"
#include "data/dt1.h"
#include "data/platform.h"
#include "data/sqliteengine.h"
#include "tests/support/programobjects.h"
#include "tests/support/testdir.h"
#include "tests/support/generator.h"
#include "ui/about/abt.h"
#include "ui/main/dbnavigator.h"
#include "ui/main/gridmodel.h"
#include "ui/main/mnfrm.h"
#include "ui/main/rxdbgrid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>

namespace {

constexpr int rows = 200'000;

// Counts the paint events a widget receives and notes how many rows the grid had at the first.
class PaintCounter final : public QObject
{
public:
    explicit PaintCounter(std::function<int()> rows) : m_rows(std::move(rows)) {}

    int paints = 0;
    int rowsAtFirstPaint = -1;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && paints++ == 0)
            rowsAtFirstPaint = m_rows();
        return false;
    }

private:
    std::function<int()> m_rows;
};

class GridCellsTest : public testing::Test
{
public:
    void SetUp() override
    {
        m_dir.installEngine();
        engine::load(platform::engineLibraryLocation());
        generateClassifier(platform::databaseLocation(), rows, 20261215u);

        createProgramObjects(m_form, m_about, m_data);
        m_form->setMessageHandler([this](const QString &, const QString &) { ++m_messages; });
        grid()->viewport()->installEventFilter(&m_paints);
        m_form->show();
        m_form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
        settle();
        ASSERT_EQ(table().recordCount(), rows);
    }

    void TearDown() override
    {
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
        destroyProgramObjects(m_form, m_about, m_data);
    }

    // A full repaint converts exactly the shown cells, each of them once.
    void expectRepaintConvertsTheShownCells() const
    {
        const int cells = shownRows() * shownColumns();
        EXPECT_LE(cells, screenfulBound());
        const std::uint64_t before = converted();
        grid()->viewport()->repaint();
        EXPECT_EQ(converted() - before, std::uint64_t(cells));
    }

    static void settle()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    TRxDBGrid *grid() const { return m_form->findChild<TRxDBGrid *>(QStringLiteral("RxDBGridCode")); }
    TDBNavigator *navigator() const { return m_form->findChild<TDBNavigator *>(QStringLiteral("DBNavigator1")); }
    QLineEdit *edit() const { return m_form->findChild<QLineEdit *>(QStringLiteral("EditFind")); }
    ZTable &table() const { return m_data->ZTableCODEVDT; }
    std::uint64_t converted() const { return grid()->gridModel()->convertedCells(); }

    // The rows the viewport shows, the partly shown last one included.
    int shownRows() const
    {
        const int top = grid()->rowAt(0);
        int bottom = grid()->rowAt(grid()->viewport()->height() - 1);
        if (bottom < 0)
            bottom = grid()->model()->rowCount() - 1;
        return top < 0 ? 0 : bottom - top + 1;
    }

    int shownColumns() const
    {
        const QHeaderView *titles = grid()->horizontalHeader();
        int shown = 0;
        for (int column = 0; column < titles->count(); ++column) {
            if (!titles->isSectionHidden(column) && titles->sectionViewportPosition(column) < grid()->viewport()->width())
                ++shown;
        }
        return shown;
    }

    // What a screenful may hold: the rows that fit the viewport and one partly shown row.
    int screenfulBound() const
    {
        return (grid()->viewport()->height() / grid()->dataRowHeight() + 1) * shownColumns();
    }

protected:
    TestDir m_dir;
    std::unique_ptr<TData1> m_data;
    std::unique_ptr<TFormMain> m_form;
    std::unique_ptr<TAbout> m_about;
    PaintCounter m_paints{[this] { return grid()->model()->rowCount(); }};
    int m_messages = 0;
};

} // namespace

TEST_F(GridCellsTest, ShowingTheWindowConvertsOnlyWhatItPaints)
{
    // The table is open before the grid is first drawn.
    EXPECT_EQ(m_paints.rowsAtFirstPaint, rows);
    const int cells = shownRows() * shownColumns();
    EXPECT_GT(shownRows(), 10);
    EXPECT_EQ(shownColumns(), 3);
    EXPECT_LE(cells, screenfulBound());
    ASSERT_GE(m_paints.paints, 1);
    EXPECT_GE(converted(), std::uint64_t(cells));
    EXPECT_LE(converted(), std::uint64_t(m_paints.paints) * std::uint64_t(cells));
    expectRepaintConvertsTheShownCells();
}

struct Move
{
    const char *name;
    std::function<void(GridCellsTest &)> run;
    bool currentShown = true; // false: the move scrolls without moving the current record
};

void PrintTo(const Move &move, std::ostream *out)
{
    *out << move.name;
}

class GridCellsMoveTest : public GridCellsTest, public testing::WithParamInterface<Move>
{
};

// Each move ends with the grid showing the current record and its paints converting at most a
// screenful each; a full repaint then converts the shown cells and nothing more.
TEST_P(GridCellsMoveTest, AMoveConvertsAtMostAScreenfulPerPaint)
{
    grid()->setFocus();
    const int paintsBefore = m_paints.paints;
    const std::uint64_t before = converted();
    GetParam().run(*this);
    settle();
    const int paints = m_paints.paints - paintsBefore;
    EXPECT_GE(paints, 1);
    EXPECT_LE(converted() - before, std::uint64_t(paints) * std::uint64_t(screenfulBound()));
    EXPECT_EQ(m_messages, 0);

    const int current = grid()->currentIndex().row();
    EXPECT_EQ(current, table().recNo());
    if (GetParam().currentShown) {
        EXPECT_GE(current, grid()->rowAt(0));
        EXPECT_LE(current, grid()->rowAt(0) + shownRows() - 1);
    }
    expectRepaintConvertsTheShownCells();
}

const Move moves[] = {
    {"CtrlEnd", [](GridCellsTest &t) { QTest::keyClick(t.grid(), Qt::Key_End, Qt::ControlModifier); }},
    {"PageDowns",
     [](GridCellsTest &t) {
         for (int i = 0; i < 3; ++i)
             QTest::keyClick(t.grid(), Qt::Key_PageDown);
     }},
    {"CtrlEndThenCtrlHome",
     [](GridCellsTest &t) {
         QTest::keyClick(t.grid(), Qt::Key_End, Qt::ControlModifier);
         QTest::keyClick(t.grid(), Qt::Key_Home, Qt::ControlModifier);
     }},
    {"NavigatorLast", [](GridCellsTest &t) { t.navigator()->button(TDBNavigator::Last)->click(); }},
    {"Locate",
     [](GridCellsTest &t) {
         const std::string code(t.table().displayText(t.table().rowAt(rows / 2 + 7), FieldCODE));
         ASSERT_TRUE(t.table().locate(std::string_view(code)));
     }},
    {"SearchSteps",
     [](GridCellsTest &t) {
         t.edit()->setText(QStringLiteral("ремонт"));
         for (int i = 0; i < 3; ++i)
             QTest::keyClick(t.edit(), Qt::Key_Return);
     }},
    {"ScrollBarToTheMiddle",
     [](GridCellsTest &t) { t.grid()->verticalScrollBar()->setValue(t.grid()->verticalScrollBar()->maximum() / 2); },
     false},
    {"NameColumnHidden", [](GridCellsTest &t) { t.grid()->setColumnVisible(GridColumnName, false); }},
};

INSTANTIATE_TEST_SUITE_P(Moves, GridCellsMoveTest, testing::ValuesIn(moves),
                         [](const testing::TestParamInfo<Move> &info) { return std::string(info.param.name); });
