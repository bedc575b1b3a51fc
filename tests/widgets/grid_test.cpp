// The classifier grid: columns and titles, the model over the table, the title row that
// grows with narrowed titles, row height, painting, the grid and the table moving as one,
// and the editing keys on the read-only table.
#include "data/dt1.h"
#include "tests/support/testdir.h"
#include "ui/main/gridcolumns.h"
#include "ui/main/gridheader.h"
#include "ui/main/gridindicator.h"
#include "ui/main/gridmodel.h"
#include "ui/main/rxdbgrid.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <string>
#include <vector>

namespace {

// 60 records: codes 000100 .. 006000, names "Услуга N", control numbers N mod 10; record 3
// (code 000400) has no name.
const char *const sixtyRows =
    "CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60) "
    "INSERT INTO OKUN SELECT printf('%06d', i * 100), 'Услуга ' || i, CAST(i % 10 AS TEXT) FROM n;"
    "UPDATE OKUN SET NAME = NULL WHERE CODE = '000400';";

// An open table with no records, which is a different case from a closed table: the fields are
// known, but no row can be current.
const char *const emptyTable = "CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);";

// The length is passed on, so the view needs no terminating zero and a zero byte inside the text
// is kept.
QString utf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Runs the real data module over a database file made for the test, with the grid as a top-level
// window. A test either calls open() for the usual set-up or, when it needs a model or window of
// its own, repeats the first two steps itself and leaves m_grid hidden.
class GridTest : public testing::Test
{
protected:
    // The order matters: the database file must be there before the open sequence looks for it,
    // and the source is bound before the grid is shown. A failed ASSERT here returns from this
    // helper, not from the test that called it.
    void open(const char *sql)
    {
        m_dir.makeDatabase(sql);
        m_data.openSequence();
        m_grid.setDataSource(&m_data.DatasourceCODEVDT);
        // The columns take 100 + 110 + 510 = 720 pixels, so 784 leaves room for the indicator and
        // the scroll bar, while sixty rows are too many for the height and the grid can scroll.
        m_grid.setGeometry(100, 100, 784, 404);
        m_grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_grid));
    }

    ZTable &table() { return m_data.ZTableCODEVDT; }
    GridModel &model() { return *m_grid.gridModel(); }
    // Gives -1 when there is no current cell.
    [[nodiscard]] int currentRow() const { return m_grid.currentIndex().row(); }

    // Sends a key straight to the grid and tells whether the grid consumed it.
    bool press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString &text = {})
    {
        // A QKeyEvent starts out accepted, so the flag is cleared first; it is then set on return
        // only if a handler took the key. The grid is a top-level window, so a refused key has no
        // parent to go to, and sendEvent returns after the key has been handled.
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        event.setAccepted(false);
        QApplication::sendEvent(&m_grid, &event);
        return event.isAccepted();
    }

    // The open in-place editor; a closed one is hidden until it is deleted later.
    QLineEdit *editor()
    {
        // The search goes through all descendants. Several editors of this name can exist at once
        // while closed ones wait for deletion, hence the test for visibility instead of taking the
        // first.
        for (QLineEdit *edit : m_grid.findChildren<QLineEdit *>(QStringLiteral("GridEditor")))
            if (edit->isVisible())
                return edit;
        return nullptr;
    }

    // The declaration order is needed: members are destroyed in reverse, so the grid goes while
    // its data source still exists, and the data module goes before the directory that holds its
    // database.
    TestDir m_dir;
    TData1 m_data;
    TRxDBGrid m_grid;
};

// Checks the look of each column against a table of expected values, on the first record: code
// 000100, control number 1, name "Услуга 1".
TEST_F(GridTest, ColumnsHaveTheirTitlesWidthsFontsAndFields)
{
    open(sixtyRows);
    struct Case
    {
        int column;
        const char *title;
        int width;
        Qt::Alignment alignment;
        const char *family;
        bool bold;
        bool italic;
        bool black; // else the palette's window-text colour
        bool blackTitle;
        const char *firstText;
    };
    // The control number is the odd one out: narrow, italic, and with no colour of its own in
    // either the cells or the title.
    const Case cases[] = {
        {GridColumnCode, "Код", 100, Qt::AlignCenter, "Arial", true, false, true, true, "000100"},
        {GridColumnContr, "Контр. число", 110, Qt::AlignCenter, "Arial Narrow", true, true, false, false, "1"},
        {GridColumnName, "Наименование", 510, Qt::AlignLeft | Qt::AlignVCenter, "Arial", false, false, true, true,
         "Услуга 1"},
    };
    ASSERT_EQ(model().columnCount(), 3);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        // At the start the position on screen equals the column's number; later moves change the
        // position but not the number.
        EXPECT_EQ(m_grid.horizontalHeader()->visualIndex(c.column), c.column);
        EXPECT_EQ(model().headerData(c.column, Qt::Horizontal).toString(), QString::fromUtf8(c.title));
        EXPECT_EQ(m_grid.columnWidth(c.column), c.width);
        const QModelIndex cell = model().index(0, c.column);
        EXPECT_EQ(cell.data().toString(), QString::fromUtf8(c.firstText));
        EXPECT_EQ(Qt::Alignment(cell.data(Qt::TextAlignmentRole).toInt()), c.alignment);

        // QFont reports the family and size that were asked for, not the font found in their
        // place, so these checks hold on a machine without Arial.
        const auto font = cell.data(Qt::FontRole).value<QFont>();
        EXPECT_EQ(font.family(), QString::fromLatin1(c.family));
        EXPECT_EQ(font.pixelSize(), 15);
        EXPECT_EQ(font.bold(), c.bold);
        EXPECT_EQ(font.italic(), c.italic);
        // An invalid value means the model names no colour, and the view then paints with the
        // palette's.
        const QVariant colour = cell.data(Qt::ForegroundRole);
        if (c.black)
            EXPECT_EQ(colour.value<QBrush>().color(), QColor(Qt::black));
        else
            EXPECT_FALSE(colour.isValid());

        // The title's font does not follow the column's: the control number's title is upright
        // Arial although its cells are Arial Narrow italic.
        const auto titleFont = model().headerData(c.column, Qt::Horizontal, Qt::FontRole).value<QFont>();
        EXPECT_EQ(titleFont.family(), QStringLiteral("Arial"));
        EXPECT_EQ(titleFont.pixelSize(), 15);
        EXPECT_TRUE(titleFont.bold());
        EXPECT_FALSE(titleFont.italic());
        EXPECT_EQ(model().headerData(c.column, Qt::Horizontal, Qt::ForegroundRole).isValid(), c.blackTitle);
        EXPECT_EQ(m_grid.titleHeader()->titleLines(c.column).size(), 1) << "every title fits at its start width";
    }
    EXPECT_FALSE(model().headerData(0, Qt::Vertical).isValid()) << "the indicator column shows no numbers";
}

// Tests the model without a grid around it, so the test itself calls reload() after it changes the
// table. The inner block ends before the old message handler comes back, so complaints made while
// the tester and the model are destroyed are collected too.
TEST_F(GridTest, ModelReadsTheTableRowsAndPassesTheModelTester)
{
    // The tester's complaints arrive as warnings.
    static QStringList complaints;
    // The handler must be a plain function, so its lambda can capture nothing and the list has to
    // be static. It therefore outlives the test and is emptied here in case the test is repeated
    // in one process.
    complaints.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            complaints.append(message);
    });
    {
        const std::vector<GridColumn> columns = defaultGridColumns();
        // Declared before the tester, so that the tester, which watches it, is destroyed first.
        GridModel standalone(columns);
        QAbstractItemModelTester tester(&standalone, QAbstractItemModelTester::FailureReportingMode::Warning);
        EXPECT_EQ(standalone.rowCount(), 0) << "no data source";

        m_dir.makeDatabase(sixtyRows);
        m_data.openSequence();
        standalone.setDataSource(&m_data.DatasourceCODEVDT);
        ASSERT_EQ(standalone.rowCount(), 60);
        // The first record, the one whose name is null, and the last.
        for (int row : {0, 3, 59}) {
            for (int column = 0; column < GridColumnCount; ++column) {
                // The grid's columns run code, control number, name, while the table's fields run
                // code, name, control number; the field is therefore looked up by name and not by
                // the column's number.
                const int field = table().fieldIndex(columns[static_cast<size_t>(column)].fieldName);
                const QString expected = utf8(table().displayText(table().rowAt(row), field));
                const QModelIndex cell = standalone.index(row, column);
                EXPECT_EQ(cell.data().toString(), expected);
                EXPECT_EQ(cell.data(Qt::AccessibleTextRole).toString(), expected);
            }
        }
        EXPECT_EQ(standalone.index(3, GridColumnName).data().toString(), QString()) << "a null name";
        EXPECT_EQ(standalone.index(59, GridColumnName).data().toString(), QStringLiteral("Услуга 60"));

        // Control numbers are i % 10, so records 5, 15, 25, 35, 45 and 55 pass: six rows, the
        // first with code 000500.
        table().setFilterRecord([](const ZTable &t, ZTable::Row row) { return t.displayText(row, FieldCONTR) == "5"; });
        table().setFiltered(true);
        standalone.reload();
        EXPECT_EQ(standalone.rowCount(), 6);
        EXPECT_EQ(standalone.index(0, GridColumnCode).data().toString(), QStringLiteral("000500"));
        table().close();
        standalone.reload();
        EXPECT_EQ(standalone.rowCount(), 0) << "closed table";
        // Unbinds while the tester is still watching, so this change is checked as well.
        standalone.setDataSource(nullptr);
    }
    qInstallMessageHandler(previous);
    EXPECT_TRUE(complaints.isEmpty()) << complaints.join(QLatin1Char('\n')).toStdString();
}

// The row height comes from the font of the grid itself, not from the 15-pixel fonts of the cells.
// With a line height of 17, for example, a row is 17 + 5 = 22 pixels.
TEST_F(GridTest, RowsAreOneLineOfTheGridsOwnFontPlusFive)
{
    open(sixtyRows);
    const int expected = QFontMetrics(m_grid.font()).height() + 5;
    EXPECT_EQ(m_grid.dataRowHeight(), expected);
    for (int row : {0, 1, 30, 59})
        EXPECT_EQ(m_grid.rowHeight(row), expected);
    EXPECT_EQ(m_grid.horizontalHeader()->height(), expected) << "one title line is one row high";
    EXPECT_EQ(m_grid.verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    EXPECT_LE(m_grid.verticalHeader()->width(), 12);
    EXPECT_GE(m_grid.verticalHeader()->width(), 8);

    QFont bigger = m_grid.font();
    // QFontInfo gives the size in pixels even when the font was set in points, in which case
    // QFont::pixelSize() would be -1.
    bigger.setPixelSize(QFontInfo(bigger).pixelSize() * 2);
    m_grid.setFont(bigger);
    // The five extra pixels are constant and do not grow with the font.
    const int taller = QFontMetrics(bigger).height() + 5;
    EXPECT_GT(taller, expected);
    EXPECT_EQ(m_grid.rowHeight(59), taller);
    EXPECT_EQ(m_grid.titleHeader()->sizeHint().height(), taller);
}

// The title row is as many data rows high as the tallest visible title has lines. The steps build
// on each other: widths set in one step still hold in the next.
TEST_F(GridTest, NarrowedTitleBreaksBetweenWordsAndTheTitleRowGrowsAndShrinks)
{
    open(sixtyRows);
    const int row = m_grid.dataRowHeight();
    GridHeader &titles = *m_grid.titleHeader();
    const auto titleRowHeight = [&] {
        return m_grid.horizontalHeader()->height();
    };
    ASSERT_EQ(titleRowHeight(), row);

    m_grid.setColumnWidth(GridColumnContr, 60);
    EXPECT_EQ(titles.titleLines(GridColumnContr), QStringList({QStringLiteral("Контр."), QStringLiteral("число")}));
    EXPECT_EQ(titles.lineCount(), 2);
    EXPECT_EQ(titleRowHeight(), 2 * row);
    // QRect::bottom() is the last row of pixels inside the rectangle, so the viewport begins one
    // pixel below it, with no gap or overlap.
    EXPECT_EQ(m_grid.viewport()->y(), m_grid.horizontalHeader()->geometry().bottom() + 1) << "the rows move down";

    // Five pixels are too few for either word, yet the title stays at two lines because breaks
    // fall between words.
    m_grid.setColumnWidth(GridColumnContr, 5);
    EXPECT_EQ(titles.titleLines(GridColumnContr).size(), 2) << "never more lines than words";
    m_grid.setColumnWidth(GridColumnName, 20);
    m_grid.setColumnWidth(GridColumnCode, 10);
    EXPECT_EQ(titles.titleLines(GridColumnName).size(), 1) << "a single word never breaks";
    // The three titles now have 1, 2 and 1 lines, and the largest count sets the height.
    EXPECT_EQ(titleRowHeight(), 2 * row) << "the tallest title decides";

    // The other two columns are still narrower than their titles; being single words, they do not
    // hold the row at two lines.
    m_grid.setColumnWidth(GridColumnContr, 110);
    EXPECT_EQ(titles.lineCount(), 1);
    EXPECT_EQ(titleRowHeight(), row) << "widening shrinks the row back";

    m_grid.setColumnWidth(GridColumnContr, 60);
    m_grid.setColumnVisible(GridColumnContr, false);
    EXPECT_EQ(titleRowHeight(), row) << "a hidden column's title takes no room";
}

// Follows the tie between grid and table in both directions: first keys and the mouse move the
// record, then the table moves and the current cell and the indicator follow.
TEST_F(GridTest, MovingInTheGridMovesTheTableAndBack)
{
    open(sixtyRows);
    EXPECT_EQ(table().recNo(), 0);
    EXPECT_EQ(m_grid.currentIndex(), model().index(0, GridColumnCode)) << "the first record's code is current";
    EXPECT_EQ(m_grid.indicator()->currentRow(), 0);

    EXPECT_TRUE(press(Qt::Key_Down));
    EXPECT_EQ(table().recNo(), 1);
    EXPECT_TRUE(press(Qt::Key_Right));
    EXPECT_EQ(m_grid.currentIndex(), model().index(1, GridColumnContr));
    EXPECT_EQ(table().recNo(), 1) << "a move within the row keeps the record";

    // visualRect() answers in the viewport's coordinates, which is why the click and the wheel
    // event go to the viewport and not to the grid.
    const QRect cell = m_grid.visualRect(model().index(4, GridColumnName));
    QTest::mouseClick(m_grid.viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(table().recNo(), 4);
    EXPECT_EQ(m_grid.indicator()->currentRow(), 4);

    // The wheel scrolls without moving the record.
    const int scrolled = m_grid.verticalScrollBar()->value();
    // Qt counts 120 for one notch of a wheel, and a negative value scrolls down, so -360 is three
    // notches towards later rows.
    QWheelEvent wheel(QPointF(cell.center()), m_grid.viewport()->mapToGlobal(QPointF(cell.center())), {}, {0, -360},
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(m_grid.viewport(), &wheel);
    EXPECT_GT(m_grid.verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(table().recNo(), 4);

    EXPECT_TRUE(press(Qt::Key_End, Qt::ControlModifier));
    EXPECT_EQ(table().recNo(), 59);

    // The table moves: the grid follows in the same column and brings the row into view.
    table().first();
    EXPECT_EQ(m_grid.currentIndex(), model().index(0, GridColumnName));
    EXPECT_EQ(m_grid.indicator()->currentRow(), 0);
    // Codes are i * 100 with i starting at 1, so 004500 is the 45th record, row 44.
    ASSERT_TRUE(table().locate(std::string_view("004500")));
    EXPECT_EQ(currentRow(), 44);
    // The whole cell must be in view, not just a part of it.
    EXPECT_TRUE(m_grid.viewport()->rect().contains(m_grid.visualRect(m_grid.currentIndex())));
    table().setRecNo(20);
    EXPECT_EQ(currentRow(), 20);
    EXPECT_EQ(m_grid.currentColumn(), GridColumnName);
}

// Follows the current record and column through a filter, a walk with the controls disabled, a
// close and a reopening. Each step starts from the state the one before left.
TEST_F(GridTest, FilteringAndClosingTheTableRenewTheRows)
{
    open(sixtyRows);
    table().setRecNo(24); // code 002500, control number 5
    m_grid.setCurrentIndex(model().index(24, GridColumnContr));
    // The records that pass are at 4, 14, 24, 34, 44 and 54. The current one, 24, is the third of
    // them, so its record number becomes 2: recNo() counts the records that pass the filter.
    table().setFilterRecord([](const ZTable &t, ZTable::Row row) { return t.displayText(row, FieldCONTR) == "5"; });
    table().setFiltered(true);
    EXPECT_EQ(model().rowCount(), 6);
    EXPECT_EQ(table().recNo(), 2);
    EXPECT_EQ(m_grid.currentIndex(), model().index(2, GridColumnContr)) << "same record, same column";
    EXPECT_EQ(m_grid.indicator()->currentRow(), 2);
    EXPECT_EQ(model().index(2, GridColumnCode).data().toString(), QStringLiteral("002500"));

    // A walk with the controls disabled ends in one renewal.
    table().disableControls();
    table().setFiltered(false);
    table().last();
    EXPECT_EQ(model().rowCount(), 6) << "held back until the controls are enabled";
    // The number of rows is held back, but the cells are read from the table as it is now. Row 5
    // is therefore the sixth record of the unfiltered table, 000600, and no longer the sixth
    // filtered one, 005500.
    EXPECT_EQ(model().index(5, GridColumnCode).data().toString(), QStringLiteral("000600"));
    // The renewal takes up both changes at once: the removed filter gives sixty rows, and the walk
    // to the end gives row 59.
    table().enableControls();
    EXPECT_EQ(model().rowCount(), 60);
    EXPECT_EQ(currentRow(), 59);

    table().close();
    EXPECT_EQ(model().rowCount(), 0);
    EXPECT_FALSE(m_grid.currentIndex().isValid());
    EXPECT_EQ(m_grid.indicator()->currentRow(), -1);
    table().open();
    EXPECT_EQ(model().rowCount(), 60);
    // Reopening starts at the first record, but the column is the one used before the close,
    // although no cell was current in between.
    EXPECT_EQ(m_grid.currentIndex(), model().index(0, GridColumnContr));
}

TEST_F(GridTest, EmptyOrClosedTableOrNoSourceShowsTitlesAndNoRows)
{
    open(emptyTable);
    EXPECT_EQ(model().rowCount(), 0);
    EXPECT_FALSE(m_grid.currentIndex().isValid());
    EXPECT_TRUE(m_grid.horizontalHeader()->isVisible());
    // The grid takes both keys even when there is no record for them to work on, and no editor
    // opens.
    EXPECT_TRUE(press(Qt::Key_Insert));
    EXPECT_TRUE(press(Qt::Key_Return));
    EXPECT_EQ(editor(), nullptr);

    // This table is never opened. It and its source are declared before the grid bound to them, so
    // the grid is destroyed first.
    ZTable closedTable;
    DataSource closed;
    closed.setDataSet(&closedTable);
    TRxDBGrid unbound;
    EXPECT_EQ(unbound.dataSource(), nullptr);
    EXPECT_EQ(unbound.gridModel()->rowCount(), 0);
    unbound.setDataSource(&closed);
    EXPECT_EQ(unbound.gridModel()->rowCount(), 0);
    // The columns belong to the grid, so they are there without any open table behind them.
    EXPECT_EQ(unbound.model()->columnCount(), 3);
}

TEST_F(GridTest, LeavesTheObserverListsWhenReboundOrDestroyed)
{
    struct CountingGrid final : TRxDBGrid
    {
        int events = 0;
        // Counts the event and hands it on, so the grid still behaves as usual.
        void dataSetEvent(DataEvent event) override
        {
            ++events;
            TRxDBGrid::dataSetEvent(event);
        }
    };
    open(sixtyRows);
    CountingGrid counting;
    counting.setDataSource(&m_data.DatasourceCODEVDT);
    EXPECT_EQ(counting.currentIndex().row(), 0);
    table().setRecNo(10);
    // Exactly one event: binding sent none, and neither grid caused a second one by moving its
    // current cell to the table's record.
    EXPECT_EQ(counting.events, 1);
    EXPECT_EQ(counting.currentIndex().row(), 10);

    // A source with no table: binding to it empties the grid and takes it off the first source.
    DataSource other;
    counting.setDataSource(&other);
    EXPECT_EQ(counting.gridModel()->rowCount(), 0);
    table().setRecNo(11);
    EXPECT_EQ(counting.events, 1) << "the old source no longer reaches the grid";
    // Back to the first source, which also frees the grid from `other`; that one was declared
    // later and is destroyed before the grid. Binding takes up the table's present record, 11,
    // which was set while the grid was not listening.
    counting.setDataSource(&m_data.DatasourceCODEVDT);
    EXPECT_EQ(counting.currentIndex().row(), 11);

    auto destroyed = std::make_unique<TRxDBGrid>();
    destroyed->setDataSource(&m_data.DatasourceCODEVDT);
    destroyed.reset();
    table().setRecNo(12); // would reach the destroyed grid if it were still listed
    EXPECT_EQ(counting.currentIndex().row(), 12);
    EXPECT_EQ(currentRow(), 12);
}

// The editor is there for reading and copying. Both keys that open it get the same checks; Escape
// leaves the current cell alone, so the second round starts where the first did.
TEST_F(GridTest, EditorShowsTheCellReadOnly)
{
    open(sixtyRows);
    for (int key : {int(Qt::Key_Return), int(Qt::Key_F2)}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(press(key));
        QLineEdit *edit = editor();
        ASSERT_NE(edit, nullptr);
        EXPECT_TRUE(edit->isVisible());
        EXPECT_TRUE(edit->isReadOnly());
        EXPECT_EQ(edit->text(), QStringLiteral("000100"));
        EXPECT_EQ(edit->font().pixelSize(), 15);
        EXPECT_TRUE(edit->font().bold());

        // A text that differs from the cell's, so a paste that went through would show, and the
        // later copy can be told from what was there before.
        QApplication::clipboard()->setText(QStringLiteral("pasted"));
        QTest::keyClicks(edit, QStringLiteral("99"));
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
        EXPECT_EQ(edit->text(), QStringLiteral("000100"));
        // Copying works on a selection, so the whole text is selected first.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("000100")) << "the text can be copied";
        EXPECT_EQ(table().currentDisplayText(FieldCODE), "000100");

        QTest::keyClick(edit, Qt::Key_Escape);
        // Lets events posted by the closing run before the editor is looked for again.
        QApplication::processEvents();
        EXPECT_EQ(editor(), nullptr) << "Escape closes it";
        EXPECT_EQ(table().recNo(), 0);
    }

    m_grid.setCurrentIndex(model().index(3, GridColumnName));
    EXPECT_TRUE(press(Qt::Key_F2));
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->text(), QString()) << "a null name edits as empty text";
    EXPECT_FALSE(editor()->font().bold());
    // The key goes to the editor, yet it moves the current cell one row down, and the table
    // follows from record 3 to 4.
    QTest::keyClick(editor(), Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_EQ(editor(), nullptr) << "moving to another cell closes it";
    EXPECT_EQ(table().recNo(), 4);
}

// Each case sends one key from a known record and then checks that the rows, the record, the
// current cell and the set of windows are as before.
TEST_F(GridTest, InsertDeleteAppendAndTypingChangeNothing)
{
    open(sixtyRows);
    struct Case
    {
        const char *what;
        int key;
        Qt::KeyboardModifiers modifiers;
        const char *text;
        int startRow;
        // Whether the grid takes the key. Plain typed characters are left unaccepted, while the
        // editing keys and commands are taken although they change nothing.
        bool consumed;
    };
    // Down and PageDown start at 59, the last row, where there is no further record to go to.
    // Ctrl+A carries the control character 1, as a real keyboard sends it.
    const Case cases[] = {
        {"Insert", Qt::Key_Insert, Qt::NoModifier, "", 10, true},
        {"Ctrl+Delete", Qt::Key_Delete, Qt::ControlModifier, "", 10, true},
        {"Down on the last row", Qt::Key_Down, Qt::NoModifier, "", 59, true},
        {"PageDown on the last row", Qt::Key_PageDown, Qt::NoModifier, "", 59, true},
        {"typing a code", Qt::Key_0, Qt::NoModifier, "0", 10, false},
        {"typing a letter", Qt::Key_U, Qt::NoModifier, "u", 10, false},
        {"Ctrl+Insert reaches its command, which shows nothing", Qt::Key_Insert, Qt::ControlModifier, "", 10, true},
        {"Ctrl+A reaches its command, which shows nothing", Qt::Key_A, Qt::ControlModifier, "\x01", 10, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Gives each case its own start, whatever the case before did; the grid's current cell
        // follows the table.
        table().setRecNo(c.startRow);
        const QModelIndex before = m_grid.currentIndex();
        // Counted before and after the key, so that a window that is not modal is noticed too; the
        // check for a modal widget alone would miss it.
        const QWidgetList windows = QApplication::topLevelWidgets();
        EXPECT_EQ(press(c.key, c.modifiers, QString::fromLatin1(c.text)), c.consumed);
        QApplication::processEvents();
        EXPECT_EQ(model().rowCount(), 60);
        EXPECT_EQ(table().recordCount(), 60);
        EXPECT_EQ(table().recNo(), c.startRow);
        EXPECT_EQ(m_grid.currentIndex(), before);
        EXPECT_EQ(editor(), nullptr);
        EXPECT_EQ(QApplication::topLevelWidgets().size(), windows.size()) << "no message appears";
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    // Typed text starts no search either when typed fast.
    table().setRecNo(0);
    // These digits begin code 002500 at row 24, so a search by typing would move the record away
    // from 0.
    QTest::keyClicks(&m_grid, QStringLiteral("0025"));
    EXPECT_EQ(table().recNo(), 0);
}

// Uses a window of its own, because leaving the grid can be seen only if there are neighbours to
// take the focus.
TEST_F(GridTest, TabLeavesTheGridInsteadOfMovingBetweenCells)
{
    m_dir.makeDatabase(sixtyRows);
    m_data.openSequence();
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // The order of creation is the tab order: the field before, the grid, the field after. The
    // window owns all three and is destroyed at the end of the test, before the fixture's data
    // module.
    auto *before = new QLineEdit(&window);
    auto *grid = new TRxDBGrid(&window);
    auto *after = new QLineEdit(&window);
    layout->addWidget(before);
    layout->addWidget(grid);
    layout->addWidget(after);
    grid->setDataSource(&m_data.DatasourceCODEVDT);
    window.show();
    window.activateWindow();
    // hasFocus() is true only in the active window, so the checks below would mean nothing without
    // this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    grid->setFocus();
    ASSERT_TRUE(grid->hasFocus());
    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
    EXPECT_EQ(grid->currentIndex().column(), GridColumnCode);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(before->hasFocus());

    // From the open editor too.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_F2);
    // editor() searches the fixture's own grid, so the editor of this one is looked up directly.
    QLineEdit *edit = grid->findChild<QLineEdit *>(QStringLiteral("GridEditor"));
    ASSERT_NE(edit, nullptr);
    // The Tab below must start from the editor and not from the grid, or it would repeat the first
    // case.
    ASSERT_TRUE(edit->hasFocus());
    QTest::keyClick(edit, Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_TRUE(after->hasFocus());
    EXPECT_EQ(grid->currentIndex().column(), GridColumnCode);
    EXPECT_EQ(m_data.ZTableCODEVDT.recNo(), 0);
}

// Compares single pixels of a grabbed picture with the palette's colours. The points lie at the
// corners and edges of cells, away from the text, so the fonts of the machine do not matter.
TEST_F(GridTest, PaintsTheCurrentCellIndicatorLinesAndTitles)
{
    open(sixtyRows);
    table().setRecNo(2);
    const QPalette palette = m_grid.palette();
    // The active group's colour is expected in both halves of the test, with and without the
    // focus.
    const QRgb highlight = palette.color(QPalette::Active, QPalette::Highlight).rgb();
    const QRgb base = palette.color(QPalette::Base).rgb();
    const QRgb button = palette.color(QPalette::Button).rgb();
    const QRgb silver = qRgb(0xC0, 0xC0, 0xC0);
    const QRgb black = qRgb(0, 0, 0);
    // The picture covers the whole grid, with titles and indicator, while cell rectangles count
    // from the viewport's corner; this offset joins the two.
    const QPoint viewport = m_grid.viewport()->pos();
    // Passing through QColor drops the pixel's alpha, so that plain RGB values can be compared.
    const auto colourAt = [&](const QImage &image, QPoint p) { return QColor(image.pixel(p)).rgb(); };
    const auto cellRect = [&](int row, int column) {
        return m_grid.visualRect(model().index(row, column)).translated(viewport);
    };

    // Without the focus: the current cell (not its row) in the highlight, no frame.
    m_grid.clearFocus();
    ASSERT_FALSE(m_grid.hasFocus());
    QImage image = m_grid.grab().toImage();
    const QRect current = cellRect(2, GridColumnCode);
    EXPECT_EQ(colourAt(image, current.topLeft()), highlight);
    // The frame drawn with the focus uses this same top edge, so these two pixels also show that
    // no frame is there yet.
    EXPECT_EQ(colourAt(image, current.topLeft() + QPoint(1, 0)), highlight);
    EXPECT_EQ(colourAt(image, cellRect(2, GridColumnName).topLeft()), base) << "only the cell, not the row";
    EXPECT_EQ(colourAt(image, cellRect(1, GridColumnCode).topLeft()), base);
    EXPECT_EQ(colourAt(image, QPoint(current.right(), current.center().y())), silver) << "column line";
    EXPECT_EQ(colourAt(image, QPoint(cellRect(5, GridColumnName).center().x(), cellRect(5, GridColumnName).bottom())),
              silver)
        << "row line";

    // The indicator: a black triangle in the current row only, on button face.
    const QRect indicator = m_grid.indicator()->geometry();
    const int middle = current.center().y();
    int blackInRow = 0;
    int blackElsewhere = 0;
    // Looks across the full width of the indicator at the middle height of two rows, the current
    // one and row 4; each comparison adds 0 or 1.
    for (int x = indicator.left(); x <= indicator.right(); ++x) {
        blackInRow += colourAt(image, QPoint(x, middle)) == black;
        blackElsewhere += colourAt(image, QPoint(x, cellRect(4, 0).center().y())) == black;
    }
    EXPECT_GT(blackInRow, 0);
    EXPECT_EQ(blackElsewhere, 0);
    EXPECT_EQ(colourAt(image, QPoint(indicator.left() + 1, cellRect(4, 0).center().y())), button);
    const QRect titles = m_grid.horizontalHeader()->geometry();
    EXPECT_EQ(colourAt(image, titles.topLeft() + QPoint(2, 1)), button);

    // With the focus: a dotted red frame inside the current cell, every second pixel.
    m_grid.setFocus();
    ASSERT_TRUE(m_grid.hasFocus());
    // The first picture does not change with the grid, so a new one is taken once the focus is
    // set.
    image = m_grid.grab().toImage();
    const QRgb red = qRgb(0xFF, 0, 0);
    // The dots start at the corner: offsets 0, 2, 4 and 6 are red, while 1, 3, 5 and 7 keep the
    // highlight.
    for (int dx = 0; dx < 8; ++dx) {
        const QPoint p = current.topLeft() + QPoint(dx, 0);
        EXPECT_EQ(colourAt(image, p), dx % 2 == 0 ? red : highlight) << dx;
    }
    // The left edge follows the same rhythm, counted down from the same corner.
    EXPECT_EQ(colourAt(image, current.topLeft() + QPoint(0, 2)), red);
    EXPECT_EQ(colourAt(image, current.topLeft() + QPoint(0, 1)), highlight);
    EXPECT_EQ(colourAt(image, cellRect(1, GridColumnCode).topLeft()), base);
}

// The records above and below the long name have null names, so anything drawn in their name cells
// must have spilled from the middle one.
TEST_F(GridTest, ANameWiderThanItsColumnIsCutOnOneLineAndTheRowKeepsItsHeight)
{
    open("CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);"
         "INSERT INTO OKUN VALUES ('000100', NULL, '1'),"
         "('000200', 'Услуги по ремонту и техническому обслуживанию бытовой радиоэлектронной аппаратуры, "
         "бытовых машин и приборов, ремонту и изготовлению металлоизделий', '2'), ('000300', NULL, '3');");
    // Far too narrow for the text, and it leaves an empty area to the right of the last column in
    // which an overrun would show.
    m_grid.setColumnWidth(GridColumnName, 150);
    ASSERT_EQ(m_grid.horizontalHeader()->visualIndex(GridColumnName), GridColumnCount - 1) << "the last column";

    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(m_grid.rowHeight(row), m_grid.dataRowHeight()) << row;

    const QImage image = m_grid.grab().toImage();
    const QRgb base = m_grid.palette().color(QPalette::Base).rgb();
    const QRgb silver = qRgb(0xC0, 0xC0, 0xC0);
    const QPoint viewport = m_grid.viewport()->pos();
    const auto cell = [&](int row) {
        return m_grid.visualRect(model().index(row, GridColumnName)).translated(viewport);
    };
    // Pixels that are neither background nor grid line: the text's.
    const auto inkIn = [&](const QRect &area) {
        // The current cell is in the code column, so its highlight is not counted as text in the
        // name cells.
        int ink = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb colour = QColor(image.pixel(x, y)).rgb();
                ink += colour != base && colour != silver;
            }
        return ink;
    };
    // The last pixel on the right and at the bottom belongs to the grid lines and is trimmed off
    // below.
    const QRect named = cell(1);
    EXPECT_GT(inkIn(named.adjusted(0, 0, -1, -1)), 0) << "the name is drawn";
    EXPECT_EQ(inkIn(cell(0).adjusted(0, 0, -1, -1)), 0) << "no line above";
    EXPECT_EQ(inkIn(cell(2).adjusted(0, 0, -1, -1)), 0) << "no second line below";
    // right() is the last pixel inside the cell, so the area starts one further on and reaches the
    // viewport's right edge.
    const QRect pastTheColumn(named.right() + 1, named.top(), viewport.x() + m_grid.viewport()->width() - named.right() - 1,
                              named.height());
    ASSERT_GT(pastTheColumn.width(), 100);
    EXPECT_EQ(inkIn(pastTheColumn), 0) << "cut at the column's edge";
}

// A column keeps its number, and with it its field, wherever it is moved.
TEST_F(GridTest, ColumnsMoveAndResizeWithoutLosingTheirFieldsAndTitlesNeverSort)
{
    open(sixtyRows);
    QHeaderView &titles = *m_grid.horizontalHeader();
    EXPECT_TRUE(titles.sectionsMovable());
    EXPECT_FALSE(m_grid.isSortingEnabled());
    // moveSection() takes positions on screen, not column numbers, so the name column's present
    // position is looked up first. The order becomes name, code, control number.
    titles.moveSection(titles.visualIndex(GridColumnName), 0);
    EXPECT_EQ(titles.logicalIndex(0), GridColumnName);
    EXPECT_EQ(titles.visualIndex(GridColumnName), 0);
    EXPECT_EQ(titles.visualIndex(GridColumnCode), 1);
    m_grid.setColumnWidth(GridColumnCode, 140);
    EXPECT_EQ(m_grid.titleHeader()->columnWidth(GridColumnCode), 140);
    m_grid.setColumnVisible(GridColumnContr, false);
    EXPECT_TRUE(m_grid.isColumnHidden(GridColumnContr));
    // Asked of the title header, which remembers the width; a plain QHeaderView gives 0 as the
    // size of a hidden section.
    EXPECT_EQ(m_grid.titleHeader()->columnWidth(GridColumnContr), 110) << "a hidden column keeps its width";

    // The leftmost column now shows names.
    const QPoint name = m_grid.visualRect(model().index(1, GridColumnName)).center();
    // Five pixels from the left edge is inside whichever column comes first, and row 1 holds the
    // second record.
    EXPECT_EQ(m_grid.indexAt(QPoint(5, name.y())).data().toString(), QStringLiteral("Услуга 2"));

    // Twenty pixels into the title keeps the click clear of the edge where a drag would resize the
    // column.
    const QPoint title(titles.sectionViewportPosition(GridColumnCode) + 20, titles.height() / 2);
    QTest::mouseClick(titles.viewport(), Qt::LeftButton, {}, title);
    // Clicked twice because sorting by title usually turns the order round at the second click;
    // the first and last codes must stay in place after both.
    QTest::mouseClick(titles.viewport(), Qt::LeftButton, {}, title);
    EXPECT_EQ(model().index(0, GridColumnCode).data().toString(), QStringLiteral("000100"));
    EXPECT_EQ(model().index(59, GridColumnCode).data().toString(), QStringLiteral("006000"));
    EXPECT_FALSE(titles.isSortIndicatorShown());
    EXPECT_EQ(table().recNo(), 0);
}

} // namespace
