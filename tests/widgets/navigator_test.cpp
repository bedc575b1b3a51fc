// The record navigator: which buttons are enabled where, what each button does, how the
// buttons share the navigator's area, and the grid following the navigator's moves.
#include "data/dt1.h"
#include "tests/support/testdir.h"
#include "ui/main/dbnavigator.h"
#include "ui/main/rxdbgrid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QTest>
#include <QToolButton>

#include <array>
#include <memory>
#include <string>

namespace {

// Checks a TDBNavigator that is bound to a table through a DataSource. A click on a button moves
// the table, the table's event comes back through the source, and the navigator enables the
// buttons that can still move. Tests call open() first to make the database, open the table and
// bind the navigator, then move the table directly or by clicks and compare all four button states
// at once. Record numbers count from 0, so these five rows are 0 to 4.
const char *const fiveRows = "CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);"
                             "INSERT INTO OKUN VALUES ('010000','Бытовые услуги','4'),('011000','Ремонт обуви','5'),"
                             "('011100','Ремонт обуви','5'),('020000','Услуги транспорта','1'),"
                             "('030000','Услуги связи','7');";

using Enabled = std::array<bool, 4>; // First, Prior, Next, Last

class NavigatorTest : public testing::Test
{
protected:
    // The database has to exist before openSequence() opens the table on it.
    void open(const char *sql)
    {
        m_dir.makeDatabase(sql);
        m_data.openSequence();
        m_navigator.setDataSource(&m_data.DatasourceCODEVDT);
        m_navigator.resize(145, 25);
        m_navigator.show();
    }

    ZTable &table() { return m_data.ZTableCODEVDT; }

    // Casts 0 to 3 to Button, so it depends on the enum running First, Prior, Next, Last in the
    // order of Enabled.
    [[nodiscard]] Enabled enabled() const
    {
        Enabled states{};
        for (int i = 0; i < 4; ++i)
            states[static_cast<size_t>(i)] = m_navigator.button(static_cast<TDBNavigator::Button>(i))->isEnabled();
        return states;
    }

    // Sends mouse events to the button itself, so a disabled one ignores them as it would for a
    // user.
    void click(TDBNavigator::Button which)
    {
        QTest::mouseClick(m_navigator.button(which), Qt::LeftButton);
    }

    // Destroyed from the bottom up: the navigator goes while the source it observes still exists,
    // and the folder goes after the data that has its database open.
    TestDir m_dir;
    TData1 m_data;
    TDBNavigator m_navigator;
};

// With five rows, atFirst is record 0, inMiddle records 1 to 3 and atLast record 4; none covers a
// closed, empty or unbound table and a single record.
constexpr Enabled none{false, false, false, false};
constexpr Enabled atFirst{false, false, true, true};
constexpr Enabled inMiddle{true, true, true, true};
constexpr Enabled atLast{true, true, false, false};

TEST_F(NavigatorTest, ButtonsAreEnabledOnlyWhereTheTableCanMove)
{
    EXPECT_EQ(enabled(), none) << "no data source";
    m_navigator.setDataSource(&m_data.DatasourceCODEVDT);
    EXPECT_EQ(enabled(), none) << "table closed";

    open(fiveRows);
    EXPECT_EQ(enabled(), atFirst);
    table().setRecNo(2);
    EXPECT_EQ(enabled(), inMiddle);
    table().last();
    EXPECT_EQ(enabled(), atLast);
    table().setRecNo(1);
    EXPECT_EQ(enabled(), inMiddle);
    table().setRecNo(0);
    EXPECT_EQ(enabled(), atFirst);

    // Passes 011000 and 011100. The current record, 010000, does not pass, so the table has to
    // settle on the first one that does.
    table().setFilterRecord([](const ZTable &t, ZTable::Row row) { return t.displayText(row, FieldCONTR) == "5"; });
    table().setFiltered(true);
    EXPECT_EQ(enabled(), atFirst) << "two records pass";
    table().setFilterRecord([](const ZTable &t, ZTable::Row row) { return t.displayText(row, FieldCONTR) == "7"; });
    // The filter is already on and only its condition has changed, so the rows have to be picked
    // again.
    table().refresh();
    // The only record is first and last at once, so there is nowhere to move.
    EXPECT_EQ(enabled(), none) << "a single record";
    table().setFilterRecord([](const ZTable &, ZTable::Row) { return false; });
    table().refresh();
    EXPECT_EQ(enabled(), none) << "no record passes";
    table().setFiltered(false);
    table().last();
    EXPECT_EQ(enabled(), atLast);

    table().close();
    EXPECT_EQ(enabled(), none) << "table closed";
    table().open();
    // Closed on the last record, the table opens again on the first.
    EXPECT_EQ(enabled(), atFirst);
    m_navigator.setDataSource(nullptr);
    EXPECT_EQ(enabled(), none) << "unbound";
}

TEST_F(NavigatorTest, EmptyTableDisablesEveryButton)
{
    open("CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);");
    // Shows that the buttons are off for want of rows and not because the table failed to open.
    EXPECT_TRUE(table().Active());
    EXPECT_EQ(enabled(), none);
}

TEST_F(NavigatorTest, EachButtonMovesTheTable)
{
    open(fiveRows);
    struct Case
    {
        int from;
        TDBNavigator::Button button;
        int to;
        Enabled after;
    };
    const Case cases[] = {
        {2, TDBNavigator::First, 0, atFirst}, {2, TDBNavigator::Prior, 1, inMiddle},
        {2, TDBNavigator::Next, 3, inMiddle}, {2, TDBNavigator::Last, 4, atLast},
        {1, TDBNavigator::Prior, 0, atFirst}, {3, TDBNavigator::Next, 4, atLast},
        // Disabled buttons do nothing.
        {0, TDBNavigator::Prior, 0, atFirst}, {4, TDBNavigator::Last, 4, atLast},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " button " << c.button);
        // Sets the start anew for each case, so the cases do not depend on their order.
        table().setRecNo(c.from);
        click(c.button);
        EXPECT_EQ(table().recNo(), c.to);
        EXPECT_EQ(enabled(), c.after);
    }
    // Pressing on at either end must not add a record.
    EXPECT_EQ(table().recordCount(), 5);
}

TEST_F(NavigatorTest, GridFollowsTheNavigator)
{
    open(fiveRows);
    TRxDBGrid grid;
    // The grid and the navigator share only this source and know nothing of each other.
    grid.setDataSource(&m_data.DatasourceCODEVDT);
    click(TDBNavigator::Last);
    EXPECT_EQ(grid.currentIndex().row(), 4);
    click(TDBNavigator::Prior);
    EXPECT_EQ(grid.currentIndex().row(), 3);
    QTest::keyClick(&grid, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(table().recNo(), 0);
    EXPECT_EQ(enabled(), atFirst) << "a move in the grid reaches the navigator through the table";
}

TEST_F(NavigatorTest, ButtonsShareTheAreaAndNeverTakeTheFocus)
{
    open(fiveRows);
    struct Case
    {
        QSize size;
        std::array<int, 4> widths;
    };
    // The expected right edges are width * i / 4 rounded down. For 145 they are 36, 72, 108 and
    // 145, so the last button gets the spare pixel; for 103 they are 25, 51, 77 and 103, so the
    // first is the narrow one.
    const Case cases[] = {
        {{145, 25}, {36, 36, 36, 37}},
        {{100, 30}, {25, 25, 25, 25}},
        {{103, 20}, {25, 26, 26, 26}},
    };
    for (const Case &c : cases) {
        m_navigator.resize(c.size);
        int left = 0;
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(testing::Message() << c.size.width() << " button " << i);
            const QRect geometry = m_navigator.button(static_cast<TDBNavigator::Button>(i))->geometry();
            EXPECT_EQ(geometry, QRect(left, 0, c.widths[static_cast<size_t>(i)], c.size.height()));
            left += geometry.width();
        }
        // The widths add up to the whole area, with no strip left over at the right.
        EXPECT_EQ(left, c.size.width());
    }

    const char *const names[][2] = {{"NavFirst", "Первая запись"},
                                    {"NavPrior", "Предыдущая запись"},
                                    {"NavNext", "Следующая запись"},
                                    {"NavLast", "Последняя запись"}};
    for (int i = 0; i < 4; ++i) {
        const QToolButton *button = m_navigator.button(static_cast<TDBNavigator::Button>(i));
        SCOPED_TRACE(names[i][0]);
        EXPECT_EQ(m_navigator.findChild<QToolButton *>(QString::fromLatin1(names[i][0])), button);
        EXPECT_EQ(button->accessibleName(), QString::fromUtf8(names[i][1]));
        // A click then leaves the keyboard focus where it was.
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
        EXPECT_TRUE(button->toolTip().isEmpty());
        EXPECT_FALSE(button->icon().isNull());
    }
    EXPECT_EQ(m_navigator.findChildren<QToolButton *>().size(), 4);
}

TEST_F(NavigatorTest, ButtonsShowArrowsPointingTheWayTheyMove)
{
    // The ratio of 1.0 keeps the image at 16 pixels on any screen, and the fixed format makes
    // alpha readable and images comparable.
    const auto picture = [this](TDBNavigator::Button which, QIcon::Mode mode) {
        return m_navigator.button(which)->icon().pixmap(QSize(16, 16), 1.0, mode).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    // Drawn pixels in the left and the right half.
    const auto halves = [](const QImage &image) {
        // Columns 0 to 7 count as left and 8 to 15 as right. Faint pixels, with alpha of 128 or
        // less, are left out, so soft edges do not blur the comparison.
        std::array<int, 2> drawn{};
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                drawn[x < image.width() / 2 ? 0 : 1] += qAlpha(image.pixel(x, y)) > 128;
        return drawn;
    };
    for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
        SCOPED_TRACE(mode == QIcon::Normal ? "enabled" : "disabled");
        const QImage first = picture(TDBNavigator::First, mode);
        const QImage prior = picture(TDBNavigator::Prior, mode);
        const QImage next = picture(TDBNavigator::Next, mode);
        const QImage last = picture(TDBNavigator::Last, mode);
        // An arrow is widest at its back, the side it points away from; First and Last add a
        // bar at the tip.
        const auto [nextLeft, nextRight] = halves(next);
        const auto [priorLeft, priorRight] = halves(prior);
        EXPECT_GT(nextLeft, nextRight);
        EXPECT_GT(priorRight, priorLeft);
        // The arrow has to reach into both halves; otherwise a picture pushed to one side would
        // pass the comparisons above.
        EXPECT_GT(nextRight, 0);
        EXPECT_GT(priorLeft, 0);
        EXPECT_GT(halves(last)[1], nextRight);
        EXPECT_GT(halves(first)[0], priorLeft);
    }
    // A disabled button has to look different, or the user could not tell that it does nothing.
    EXPECT_NE(picture(TDBNavigator::Next, QIcon::Normal), picture(TDBNavigator::Next, QIcon::Disabled));
}

TEST_F(NavigatorTest, LeavesTheObserverListsWhenReboundOrDestroyed)
{
    struct CountingNavigator final : TDBNavigator
    {
        int events = 0;
        // Counts the event and passes it on; without the base call the buttons would stop
        // following the table.
        void dataSetEvent(DataEvent event) override
        {
            ++events;
            TDBNavigator::dataSetEvent(event);
        }
    };
    open(fiveRows);
    CountingNavigator counting;
    counting.setDataSource(&m_data.DatasourceCODEVDT);
    table().setRecNo(2);
    // Only the move counts; binding to the source did not come through dataSetEvent.
    EXPECT_EQ(counting.events, 1);

    // A source without a table, so the buttons go off.
    DataSource other;
    counting.setDataSource(&other);
    EXPECT_EQ(counting.button(TDBNavigator::First)->isEnabled(), false);
    table().setRecNo(3);
    EXPECT_EQ(counting.events, 1) << "the old source no longer reaches the navigator";
    counting.setDataSource(&m_data.DatasourceCODEVDT);
    EXPECT_TRUE(counting.button(TDBNavigator::First)->isEnabled()) << "rebinding takes up the table's state";

    // On the heap, so that it can be destroyed while the source and table live on.
    auto destroyed = std::make_unique<TDBNavigator>();
    destroyed->setDataSource(&m_data.DatasourceCODEVDT);
    destroyed.reset();
    table().last(); // would reach the destroyed navigator if it were still listed
    EXPECT_EQ(enabled(), atLast);
    // Two in all: the move to record 2 and last(). The move to record 3 came while it was bound
    // elsewhere, and rebinding adds none.
    EXPECT_EQ(counting.events, 2);
}

} // namespace
