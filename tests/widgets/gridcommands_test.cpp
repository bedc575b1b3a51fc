// The grid's keyboard commands: the key table and its dispatch, the find, columns, filter and
// sort dialogs run from their keys, the quick-filter line with its value lists, the selection
// commands, fitting the column widths, and what each command does while the table is closed.
#include "data/dt1.h"
#include "tests/fuzz/reference.h"
#include "tests/support/testdir.h"
#include "ui/main/gridcolumns.h"
#include "ui/main/gridheader.h"
#include "ui/main/gridkeystrokes.h"
#include "ui/main/gridmodel.h"
#include "ui/main/gridtextwidth.h"
#include "ui/main/quickfilterlist.h"
#include "ui/main/rxdbgrid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

// 60 records: codes 000100 .. 006000, names "Услуга N", control numbers N mod 10, so the
// control numbers are the digits 0 to 9, each six times.
const char *const sixtyRows =
    "CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60) "
    "INSERT INTO OKUN SELECT printf('%06d', i * 100), 'Услуга ' || i, CAST(i % 10 AS TEXT) FROM n;";

// Codes of which three begin with 01; one long name.
const char *const someServices =
    "CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);"
    "INSERT INTO OKUN VALUES ('000100', 'Услуги связи', '1'), ('010100', 'Ремонт обуви', '5'),"
    "('010200', 'Ремонт одежды', '3'), ('020100', 'Химчистка и крашение текстильных изделий', '5'),"
    "('011000', 'Пошив обуви', '7'), ('030100', 'Прокат', '2');";

// The length goes along with the pointer because a string_view need not end in a zero byte.
QString utf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Finds a widget anywhere below the parent by its object name and type. It reports a missing one
// with ADD_FAILURE, since ASSERT macros need a function that returns void. The null then goes back
// to the caller, and most callers here use the pointer at once, so the message is what tells which
// name has gone.
template<typename T>
T *child(const QWidget &parent, const char *name)
{
    T *widget = parent.findChild<T *>(QString::fromLatin1(name));
    if (!widget)
        ADD_FAILURE() << "no " << name;
    return widget;
}

// A grid on a small database, driven by keys and clicks as a user would drive it. A test calls
// open() first, then sends keys with key(), and reads the outcome from the table, the model and
// the title header. Dialogs never wait for a user: the installed runner notes their titles and
// hands them to m_runDialog.
class GridCommandsTest : public testing::Test
{
protected:
    // The database has to exist before the open sequence runs, and the grid gets its data source
    // before it is shown. The ASSERT lines leave just this function when they fail, so the calling
    // test goes on after them.
    void open(const char *sql)
    {
        m_dir.makeDatabase(sql);
        m_data.openSequence();
        m_grid.setDataSource(&m_data.DatasourceCODEVDT);
        m_grid.setGeometry(100, 100, 784, 404);
        // Takes the place of showing a dialog modally, which would block the test. The title is
        // noted before the script runs, so a script may look at m_dialogs too. Without a script
        // the dialog counts as cancelled.
        m_grid.setDialogRunner([this](QDialog &dialog) {
            m_dialogs << dialog.windowTitle();
            return m_runDialog ? m_runDialog(dialog) : int(QDialog::Rejected);
        });
        m_grid.show();
        m_grid.activateWindow();
        // A widget has the keyboard focus only while its window is active, so the focus is
        // requested after the wait. Without it hasFocus() would fail on a slow window system.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_grid));
        m_grid.setFocus();
        ASSERT_TRUE(m_grid.hasFocus());
    }

    ZTable &table() { return m_data.ZTableCODEVDT; }
    GridModel &model() { return *m_grid.gridModel(); }
    GridHeader &titles() { return *m_grid.titleHeader(); }

    // QTest::keyClick has no text for the Print and Execute keys, so keys go with empty text.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        QTest::sendKeyEvent(QTest::Click, &m_grid, static_cast<Qt::Key>(key), QString(), modifiers);
    }

    // Sends a key straight to the grid and tells whether the grid consumed it.
    bool consumed(int key, Qt::KeyboardModifiers modifiers)
    {
        // A new QKeyEvent starts out accepted. The flag is cleared first so that it reads true
        // afterwards only if the key was taken during delivery.
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        event.setAccepted(false);
        QApplication::sendEvent(&m_grid, &event);
        return event.isAccepted();
    }

    // The column's display texts from top to bottom, for the records that the filters leave.
    // Comparing the whole list checks the number of records, their order and their values at once.
    QStringList column(int column)
    {
        QStringList texts;
        for (int row = 0; row < model().rowCount(); ++row)
            texts << model().index(row, column).data().toString();
        return texts;
    }

    // Clicks a column's filter cell and returns the list that opened, if any.
    QuickFilterList *openList(int column)
    {
        // An empty rectangle means that the column has no filter cell to click, and the caller
        // gets null as it does when a click opens nothing.
        const QRect cell = titles().filterCellRect(column);
        if (cell.isEmpty())
            return nullptr;
        // The click goes to the header's viewport, the widget that gets mouse events in a Qt item
        // view and whose coordinates the cell rectangle uses.
        QTest::mouseClick(titles().viewport(), Qt::LeftButton, {}, cell.center());
        QuickFilterList *list = m_grid.quickFilterList();
        return list && list->isVisible() ? list : nullptr;
    }

    // Clicks a row of an open list, which must not be null. Row 0 is the "(Нет)" entry, so the
    // value at position n of the sorted values is at row n + 1: with the digits 0 to 9, "5" is row
    // 6. A pick closes the list, so the pointer must not be used after this call.
    void pick(QuickFilterList *list, int row)
    {
        QListView *view = list->view();
        const QModelIndex index = view->model()->index(row, 0);
        // An item outside the visible part has a rectangle outside the viewport, and a click at
        // its center would miss it. Scrolling comes first for that reason.
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
        // What the click has queued is handled here, so callers may check the grid straight away.
        QApplication::processEvents();
    }

    // Members are destroyed in reverse order: the grid goes before the data it is bound to, and
    // the directory with the database goes last. Keep this order when adding members.
    TestDir m_dir;
    TData1 m_data;
    TRxDBGrid m_grid;
    // Titles of the dialogs run so far, oldest first. Its size tells whether a key opened a
    // dialog, its last entry which one.
    QStringList m_dialogs;
    // Plays the user in the next dialogs and returns the dialog's result. It stays in place until
    // it is replaced, so a later key that opens another kind of dialog needs its own script. Empty
    // means Cancel.
    std::function<int(QDialog &)> m_runDialog;
};

TEST(GridKeyStrokesTest, TableHoldsTheTenEnabledCommandsAndMapsTheirKeys)
{
    using enum TRxDBGridCommand;
    // The expected table in its exact order, since entries are compared by position. A shortcut is
    // a key code plus modifier bits: 16454 is 0x4000 + 70, where 0x4000 comes out as Ctrl and 70
    // is the letter F. In the same way 16429 is 0x4000 + 45, which has to come out as Ctrl+Insert.
    struct Case
    {
        TRxDBGridCommand command;
        std::uint16_t shortCut;
        Qt::Key key;
    };
    const Case cases[] = {
        {rxgcShowFindDlg, 16454, Qt::Key_F},       {rxgcShowColumnsDlg, 16471, Qt::Key_W},
        {rxgcShowFilterDlg, 16468, Qt::Key_T},     {rxgcShowSortDlg, 16467, Qt::Key_S},
        {rxgcShowQuickFilter, 16465, Qt::Key_Q},   {rxgcHideQuickFilter, 16456, Qt::Key_H},
        {rxgcSelectAll, 16449, Qt::Key_A},         {rxgcDeSelectAll, 16429, Qt::Key_Insert},
        {rxgcInvertSelection, 16426, Qt::Key_Printer}, {rxgcOptimizeColumnsWidth, 16427, Qt::Key_Execute},
    };
    const std::vector<TRxDBGridKeyStroke> keyStrokes = defaultGridKeyStrokes();
    // Fatal on purpose: the loop below indexes cases by the table's size and would run past the
    // array if the table were longer.
    ASSERT_EQ(keyStrokes.size(), std::size(cases));
    for (size_t i = 0; i < keyStrokes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(keyStrokes[i].Command, cases[i].command);
        EXPECT_EQ(keyStrokes[i].ShortCut, cases[i].shortCut);
        EXPECT_TRUE(keyStrokes[i].Enabled);
        EXPECT_EQ(shortCutToKey(cases[i].shortCut), QKeyCombination(Qt::ControlModifier, cases[i].key));
    }
    // The two other modifier bits: 0x2000 becomes Shift and 0x8000 becomes Alt, and they may be
    // combined.
    EXPECT_EQ(shortCutToKey(0x2000 | 0x8000 | 'F'), QKeyCombination(Qt::ShiftModifier | Qt::AltModifier, Qt::Key_F));
    EXPECT_EQ(shortCutToKey(0x4000 | 0x70), std::nullopt) << "a key code with no Qt key here";

    // With the Russian layout on, the same keys arrive as Cyrillic letters.
    const struct
    {
        int key;
        std::optional<TRxDBGridCommand> command;
    } russian[] = {
        {0x0410 /* А */, rxgcShowFindDlg}, {0x0426 /* Ц */, rxgcShowColumnsDlg},
        {0x0415 /* Е */, rxgcShowFilterDlg}, {0x042B /* Ы */, rxgcShowSortDlg},
        {0x0419 /* Й */, rxgcShowQuickFilter}, {0x0420 /* Р */, rxgcHideQuickFilter},
        {0x0424 /* Ф */, rxgcSelectAll}, {0x0411 /* Б, the comma key */, std::nullopt},
        {0x0401 /* Ё */, std::nullopt},
    };
    // The letters stand on the same physical keys as the Latin ones, for instance А on the key of
    // F. Б and Ё share their keys with punctuation in the Latin layout, so they must find no
    // entry.
    for (const auto &c : russian) {
        const QKeyEvent event(QEvent::KeyPress, c.key, Qt::ControlModifier);
        // The result is null when nothing matches and is otherwise an entry of keyStrokes. It is
        // turned into an optional so that a miss and a wrong command fail through the same
        // comparison.
        const TRxDBGridKeyStroke *found = findKeyStroke(keyStrokes, event);
        EXPECT_EQ(found ? std::optional(found->Command) : std::nullopt, c.command) << std::hex << c.key;
    }
}

TEST_F(GridCommandsTest, EachShortcutRunsItsCommandAndNearMissesRunNothing)
{
    open(sixtyRows);
    table().setRecNo(7);
    // Gathers the state that the commands can change into one comparable value. A key that runs a
    // command must alter at least one part of it, and a near miss must leave it equal. Dialogs
    // show up through the number of titles noted.
    const auto snapshot = [&] {
        return std::tuple(m_dialogs.size(), m_grid.quickFilterShown(), m_grid.selection().count(),
                          m_grid.columnWidth(GridColumnName), table().Filtered(), table().recNo());
    };

    struct Hit
    {
        const char *what;
        int key;
        Qt::KeyboardModifiers modifiers;
        std::function<void()> check;
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    // The order matters because the rows share one grid. Ctrl+H needs the quick-filter line that
    // Ctrl+Q has just shown, or it would change nothing and the snapshot comparison would fail.
    // The dialog rows check only the last title, so each must open its own dialog.
    const Hit hits[] = {
        {"Ctrl+F", Qt::Key_F, ctrl, [&] { EXPECT_EQ(m_dialogs.last(), QStringLiteral("Find data")); }},
        {"Ctrl+W", Qt::Key_W, ctrl, [&] { EXPECT_EQ(m_dialogs.last(), QStringLiteral("Grid columns")); }},
        {"Ctrl+T", Qt::Key_T, ctrl, [&] { EXPECT_EQ(m_dialogs.last(), QStringLiteral("Filter conditions")); }},
        {"Ctrl+S", Qt::Key_S, ctrl, [&] { EXPECT_EQ(m_dialogs.last(), QStringLiteral("Sort on field")); }},
        {"Ctrl+Q", Qt::Key_Q, ctrl,
         [&] {
             EXPECT_TRUE(m_grid.quickFilterShown());
             EXPECT_TRUE(table().Filtered());
         }},
        {"Ctrl+H", Qt::Key_H, ctrl,
         [&] {
             EXPECT_FALSE(m_grid.quickFilterShown());
             EXPECT_FALSE(table().Filtered());
         }},
        {"Ctrl+A", Qt::Key_A, ctrl, [&] { EXPECT_EQ(m_grid.selection().count(), 60U); }},
        {"Ctrl+Insert", Qt::Key_Insert, ctrl, [&] { EXPECT_EQ(m_grid.selection().count(), 0U); }},
        // With Num Lock off the keypad's 0 is an Insert key too.
        {"Ctrl+keypad Insert", Qt::Key_Insert, ctrl | Qt::KeypadModifier,
         [&] { EXPECT_EQ(m_grid.selection().count(), 0U); }},
        {"Ctrl+Print", Qt::Key_Printer, ctrl, [&] { EXPECT_EQ(m_grid.selection().count(), 60U); }},
        {"Ctrl+Execute", Qt::Key_Execute, ctrl, [&] { EXPECT_LT(m_grid.columnWidth(GridColumnName), 510); }},
    };
    for (const Hit &hit : hits) {
        SCOPED_TRACE(hit.what);
        // Both keys need a prepared selection. Clearing marks is visible only when there are some,
        // and inverting gives the expected 60 only when it starts from none.
        if (hit.key == Qt::Key_Insert)
            m_grid.runCommand(TRxDBGridCommand::rxgcSelectAll);
        if (hit.key == Qt::Key_Printer)
            m_grid.runCommand(TRxDBGridCommand::rxgcDeSelectAll);
        const auto before = snapshot();
        key(hit.key, hit.modifiers);
        hit.check();
        // The check alone could pass on a state left by an earlier row; the changed snapshot
        // proves that this key did something.
        EXPECT_NE(snapshot(), before);
        EXPECT_TRUE(m_grid.hasFocus());
    }
    EXPECT_EQ(m_dialogs.size(), 4);

    struct Miss
    {
        const char *what;
        int key;
        Qt::KeyboardModifiers modifiers;
    };
    // Insert, Printer and Execute have the codes 45, 42 and 43 in the key table, which are also
    // the character codes of minus, asterisk and plus. Those characters, from the main keys or the
    // keypad, must not be taken for the commands. The other rows have a modifier too many or lack
    // Ctrl.
    const Miss misses[] = {
        {"Ctrl+Shift+F", Qt::Key_F, ctrl | Qt::ShiftModifier},
        {"Ctrl+Alt+A", Qt::Key_A, ctrl | Qt::AltModifier},
        {"F alone", Qt::Key_F, Qt::NoModifier},
        {"Shift+Q", Qt::Key_Q, Qt::ShiftModifier},
        {"Ctrl+minus", Qt::Key_Minus, ctrl},
        {"Ctrl+keypad minus", Qt::Key_Minus, ctrl | Qt::KeypadModifier},
        {"Ctrl+asterisk", Qt::Key_Asterisk, ctrl},
        {"Ctrl+keypad asterisk", Qt::Key_Asterisk, ctrl | Qt::KeypadModifier},
        {"Ctrl+plus", Qt::Key_Plus, ctrl},
        {"Ctrl+keypad plus", Qt::Key_Plus, ctrl | Qt::KeypadModifier},
        {"Ctrl+Shift+Insert", Qt::Key_Insert, ctrl | Qt::ShiftModifier},
    };
    // With all 60 records marked, a wrongly run clear or invert command would drop the count to 0.
    // Starting without marks, a wrong clear would go unnoticed.
    m_grid.runCommand(TRxDBGridCommand::rxgcSelectAll);
    for (const Miss &miss : misses) {
        SCOPED_TRACE(miss.what);
        const auto before = snapshot();
        EXPECT_FALSE(consumed(miss.key, miss.modifiers));
        EXPECT_EQ(snapshot(), before);
    }

    // A disabled entry is passed over.
    m_grid.KeyStrokes()[0].Enabled = false;
    // Entry 0 is the find command, the first of the table. KeyStrokes() gives access to the grid's
    // own table, so the change takes effect at the next key; switching the entry on again shows
    // that nothing else stopped it.
    EXPECT_FALSE(consumed(Qt::Key_F, ctrl));
    EXPECT_EQ(m_dialogs.size(), 4);
    m_grid.KeyStrokes()[0].Enabled = true;
    EXPECT_TRUE(consumed(Qt::Key_F, ctrl));
    EXPECT_EQ(m_dialogs.size(), 5);
}

TEST_F(GridCommandsTest, FindColumnsAndQuickFilterNeedTheirOptions)
{
    open(sixtyRows);
    EXPECT_EQ(m_grid.OptionsRx(), rdgAllowColumnsForm | rdgAllowDialogFind | rdgAllowQuickFilter);
    // With every option off, the keys for find, columns and quick filter must leave no trace,
    // while sorting, which depends on no option, still opens its dialog.
    m_grid.setOptionsRx({});
    for (Qt::Key k : {Qt::Key_F, Qt::Key_W, Qt::Key_Q})
        key(k);
    EXPECT_TRUE(m_dialogs.isEmpty());
    EXPECT_FALSE(m_grid.quickFilterShown());
    key(Qt::Key_S);
    EXPECT_EQ(m_dialogs, QStringList{QStringLiteral("Sort on field")}) << "the others need no option";
}

TEST_F(GridCommandsTest, TheFilterOptionIsTheQuickFilterLine)
{
    open(sixtyRows);
    const TOptionsRx allowed = m_grid.OptionsRx();
    key(Qt::Key_Q);
    // The filter flag is part of the options only while the line is shown, so the value read back
    // changes with the keys although nobody has set the options.
    EXPECT_EQ(m_grid.OptionsRx(), allowed | rdgFilter);
    key(Qt::Key_T);
    // No script is set, so this dialog is cancelled. The line goes away all the same, because
    // running the dialog is enough to hide it.
    EXPECT_EQ(m_grid.OptionsRx(), allowed) << "the filter dialog hides the line";

    // The flag also works in the other direction: setting it shows the line, even without the
    // option that allows the Ctrl+Q key, and setting options without it hides the line again.
    m_grid.setOptionsRx(rdgFilter);
    EXPECT_TRUE(m_grid.quickFilterShown());
    EXPECT_TRUE(titles().filterLineShown());
    EXPECT_EQ(m_grid.OptionsRx(), TOptionsRx(rdgFilter));
    m_grid.setOptionsRx(allowed);
    EXPECT_FALSE(m_grid.quickFilterShown());
    EXPECT_FALSE(titles().filterLineShown());
}

TEST_F(GridCommandsTest, KeysRunNothingWhileAnotherControlHasTheFocus)
{
    // This test does not call open(), because it needs a grid with a neighbour that can hold the
    // focus. The fixture's own grid stays unshown.
    m_dir.makeDatabase(sixtyRows);
    m_data.openSequence();
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *edit = new QLineEdit(&window);
    // The window owns the edit field and this grid and deletes them at the end of the test, before
    // the fixture's data goes.
    auto *grid = new TRxDBGrid(&window);
    layout->addWidget(edit);
    layout->addWidget(grid);
    grid->setDataSource(&m_data.DatasourceCODEVDT);
    int dialogs = 0;
    grid->setDialogRunner([&](QDialog &) {
        ++dialogs;
        return int(QDialog::Rejected);
    });
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    edit->setFocus();
    // Keys are sent to the window, and Qt passes them to the widget with the focus. Sending them
    // to the grid itself would skip the very routing that is checked here.
    for (Qt::Key key : {Qt::Key_A, Qt::Key_Q, Qt::Key_F, Qt::Key_W})
        QTest::keyClick(window.windowHandle(), key, Qt::ControlModifier);
    EXPECT_EQ(grid->selection().count(), 0U);
    EXPECT_FALSE(grid->quickFilterShown());
    EXPECT_EQ(dialogs, 0);
    // 510 is the width the name column starts with, so no width command has run.
    EXPECT_EQ(grid->columnWidth(GridColumnName), 510);

    grid->setFocus();
    QTest::keyClick(window.windowHandle(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(grid->selection().count(), 60U) << "the same key reaches the grid once it has the focus";
}

// Counts what the data source tells its controls: one notice per repaint.
struct NoticeCounter final : DataSetObserver
{
    // Registers itself for its own lifetime. The source must therefore outlive the counter, which
    // holds here because counters are locals and the source belongs to the fixture.
    explicit NoticeCounter(DataSource &source) : m_source(source) { m_source.addObserver(this); }
    ~NoticeCounter() override { m_source.removeObserver(this); }
    // The kind of event is ignored on purpose: a notice of any kind counts.
    void dataSetEvent(DataEvent) override { ++notices; }
    DataSource &m_source;
    int notices = 0;
};

TEST_F(GridCommandsTest, QuickFilterListsTheDigitsAndPicksNarrowTheRecords)
{
    open(sixtyRows);
    const int titleRow = titles().height();
    // Record 33 is made current so that the jump to the first record by Ctrl+Q can be seen. The
    // counter is created after this move, so the move itself is not counted.
    table().setRecNo(33);
    NoticeCounter counter(m_data.DatasourceCODEVDT);
    key(Qt::Key_Q);
    EXPECT_EQ(counter.notices, 1) << "the walk repaints once";
    EXPECT_TRUE(m_grid.quickFilterShown());
    EXPECT_TRUE(table().Filtered());
    EXPECT_EQ(table().recNo(), 0) << "the first record is current after the walk";
    EXPECT_EQ(titles().height(), titleRow + QComboBox().sizeHint().height()) << "the title row grows by a drop-down";
    // The records must start right below the taller title row, with no gap and no overlap.
    EXPECT_EQ(m_grid.viewport()->y(), titles().geometry().bottom() + 1);

    // The distinct texts of the column in sorted order. Sixty records give ten digits here,
    // whereas the names are all different and give sixty entries.
    const std::vector<std::string_view> digits = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    EXPECT_EQ(m_grid.quickFilterValues(GridColumnContr), digits);
    EXPECT_EQ(m_grid.quickFilterValues(GridColumnName).size(), 60U);
    EXPECT_EQ(model().headerData(GridColumnContr, Qt::Horizontal, GridFilterTextRole).toString(), QStringLiteral("(Нет)"));
    EXPECT_TRUE(model().headerData(GridColumnContr, Qt::Horizontal, GridFilterItalicRole).toBool());

    QuickFilterList *list = openList(GridColumnContr);
    ASSERT_NE(list, nullptr);
    // This reference belongs to the open list and is valid only until the pick below closes it.
    // The eleven rows are "(Нет)" and the ten digits.
    QAbstractItemModel &values = *list->view()->model();
    ASSERT_EQ(values.rowCount(), 11);
    EXPECT_EQ(values.index(0, 0).data().toString(), QStringLiteral("(Нет)"));
    EXPECT_TRUE(values.index(0, 0).data(Qt::FontRole).value<QFont>().italic());
    EXPECT_EQ(values.index(6, 0).data().toString(), QStringLiteral("5"));
    EXPECT_EQ(list->view()->currentIndex().row(), 0) << "no choice yet";
    EXPECT_GE(list->geometry().top(), titles().mapToGlobal(titles().filterCellRect(GridColumnContr).bottomLeft()).y());

    // Row 6 is the digit 5. The records 5, 15, 25, 35, 45 and 55 have it, so six remain and the
    // first has the code 000500.
    pick(list, 6);
    EXPECT_EQ(m_grid.quickFilterList(), nullptr) << "the list closes as soon as the selection changes";
    EXPECT_EQ(m_grid.quickFilterChoice(GridColumnContr), QStringLiteral("5"));
    EXPECT_EQ(column(GridColumnContr), QStringList(6, QStringLiteral("5")));
    EXPECT_EQ(column(GridColumnCode).front(), QStringLiteral("000500"));
    EXPECT_EQ(model().headerData(GridColumnContr, Qt::Horizontal, GridFilterTextRole).toString(), QStringLiteral("5"));
    EXPECT_FALSE(model().headerData(GridColumnContr, Qt::Horizontal, GridFilterItalicRole).toBool());

    // The former list is gone after a pick, so the pointer has to be fetched again.
    list = openList(GridColumnContr);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->view()->currentIndex().row(), 6) << "the list opens on the choice";
    pick(list, 0);
    EXPECT_EQ(m_grid.quickFilterChoice(GridColumnContr), std::nullopt);
    EXPECT_EQ(model().rowCount(), 60) << "\"(Нет)\" clears the choice";

    pick(openList(GridColumnContr), 6);
    ASSERT_EQ(model().rowCount(), 6);
    // Hiding the line stops the filtering but only sets the choice aside: all 60 records are back
    // while the choice can still be read.
    key(Qt::Key_H);
    EXPECT_FALSE(m_grid.quickFilterShown());
    EXPECT_FALSE(table().Filtered());
    EXPECT_EQ(model().rowCount(), 60);
    EXPECT_EQ(titles().height(), titleRow);
    EXPECT_EQ(m_grid.quickFilterChoice(GridColumnContr), QStringLiteral("5")) << "Ctrl+H keeps the choice";

    key(Qt::Key_Q);
    EXPECT_EQ(m_grid.quickFilterChoice(GridColumnContr), std::nullopt) << "Ctrl+Q clears it";
    EXPECT_EQ(model().rowCount(), 60);
    pick(openList(GridColumnContr), 6);
    // A choice is active and the line is already shown at this point, so this key press has to
    // clear the choice and rebuild the values from all records.
    key(Qt::Key_Q);
    EXPECT_EQ(model().rowCount(), 60) << "Ctrl+Q while shown starts afresh";
    EXPECT_EQ(m_grid.quickFilterValues(GridColumnContr), digits);

    // Moving the selection with the keyboard chooses too; Escape chooses nothing.
    list = openList(GridColumnContr);
    ASSERT_NE(list, nullptr);
    QTest::keyClick(list->view(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(m_grid.quickFilterList(), nullptr);
    EXPECT_EQ(model().rowCount(), 60);
    list = openList(GridColumnContr);
    ASSERT_NE(list, nullptr);
    // The list opens on row 0 as nothing is chosen, so one step down selects row 1, the digit 0.
    // That leaves the six records 10, 20, 30, 40, 50 and 60.
    QTest::keyClick(list->view(), Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_EQ(m_grid.quickFilterList(), nullptr);
    EXPECT_EQ(m_grid.quickFilterChoice(GridColumnContr), QStringLiteral("0"));
    EXPECT_EQ(model().rowCount(), 6);
}

TEST_F(GridCommandsTest, QuickFilterChoicesCombineAndMergeCaseVariants)
{
    // The five names are Abc, abc, Abc, a NULL and Bcd. NULL is listed as an empty text and the
    // variants that differ only in case share one entry, which leaves three. Which spelling is
    // kept is not checked, hence the missing check of the middle entry.
    open("CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);"
         "INSERT INTO OKUN VALUES ('01', 'Abc', '1'), ('02', 'abc', '2'), ('03', 'Abc', '2'), ('04', NULL, '2'),"
         "('05', 'Bcd', '2');");
    key(Qt::Key_Q);
    const std::vector<std::string_view> names = m_grid.quickFilterValues(GridColumnName);
    ASSERT_EQ(names.size(), 3U) << "the empty name, one of Abc/abc, Bcd";
    EXPECT_EQ(names[0], "");
    EXPECT_EQ(names[2], "Bcd");

    // Choices in different columns must all hold. The control number 2 leaves 02 to 05, and the
    // exact spelling "Abc" then leaves 03: abc in 02 differs by a byte although the list merges
    // the two.
    m_grid.setQuickFilterChoice(GridColumnContr, std::string("2"));
    m_grid.setQuickFilterChoice(GridColumnName, std::string("Abc"));
    EXPECT_EQ(column(GridColumnCode), QStringList{QStringLiteral("03")}) << "byte for byte, every chosen column";
    // An empty text does not select the records with empty names; it removes the name choice. The
    // control number 2 still applies and leaves four records.
    m_grid.setQuickFilterChoice(GridColumnName, std::string());
    EXPECT_EQ(m_grid.quickFilterChoice(GridColumnName), std::nullopt) << "an empty entry clears the choice";
    EXPECT_EQ(model().rowCount(), 4);
}

// A value list is made when it is first opened, yet holds what a list made at Ctrl+Q holds: the
// texts of the records shown then, sorted and merged, whatever came between. A choice in another
// column hides records, a sort is chosen, a condition narrows what Ctrl+Q sees.
TEST_F(GridCommandsTest, ValueListsOpenedLaterAreThoseOfTheRecordsShownAtCtrlQ)
{
    // Names that are hard to sort and merge: NULLs, both letter cases, and Ё, which lies outside
    // the main Cyrillic range in Unicode. Record 3 gets "УСЛУГА 3" and record 16 gets "услуга 3",
    // so case variants do meet. Their row order is far from the sorted one.
    open("CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);"
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 80) "
         "INSERT INTO OKUN SELECT printf('%06d', i * 100), CASE WHEN i % 11 = 0 THEN NULL "
         "WHEN i % 3 = 0 THEN 'УСЛУГА ' || (i % 7) WHEN i % 5 = 0 THEN 'Ёлка ' || (i % 4) "
         "ELSE 'услуга ' || (i % 13) END, CAST(i % 10 AS TEXT) FROM n;");
    // What happens around Ctrl+Q in one run. The cases share one grid, and an accepted filter
    // condition stays in force, so the case with a condition has to remain the last.
    struct Case
    {
        const char *what;
        bool condition; // the filter dialog narrows the records before Ctrl+Q
        bool choice;    // a choice in the control numbers' list hides records after it
        bool sort;      // the sort dialog is accepted after it
    };
    const Case cases[] = {
        {"opened at once", false, false, false},
        {"after a choice", false, true, false},
        {"after a sort", false, false, true},
        {"after a choice and a sort", false, true, true},
        {"under a condition, after a choice and a sort", true, true, true},
    };
    const int columns[] = {GridColumnName, GridColumnCode, GridColumnContr};
    // Opens a column's list and reads its entries without "(Нет)", then closes it with Escape,
    // which chooses nothing. The grid is thus left as it was. The entries are read before Escape,
    // because the model goes with the list.
    const auto listed = [&](int column) {
        QStringList texts;
        QuickFilterList *list = openList(column);
        if (!list) {
            ADD_FAILURE() << "no list for column " << column;
            return texts;
        }
        const QAbstractItemModel &values = *list->view()->model();
        for (int row = 1; row < values.rowCount(); ++row)
            texts << values.index(row, 0).data().toString();
        QTest::keyClick(list->view(), Qt::Key_Escape);
        QApplication::processEvents();
        return texts;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.condition) {
            m_runDialog = [](QDialog &dialog) {
                child<QComboBox>(dialog, "ComboBoxOperation1")->setCurrentText(QStringLiteral(" LIKE "));
                child<QLineEdit>(dialog, "EditOperand1")->setText(QStringLiteral("00[0-3]*"));
                child<QComboBox>(dialog, "ComboBoxField1")->setCurrentText(QStringLiteral("Код"));
                return int(QDialog::Accepted);
            };
            key(Qt::Key_T);
        }
        key(Qt::Key_Q);
        // The condition keeps codes whose third digit is 0 to 3. Codes are the record number times
        // 100, so 003900 is the last to match and 39 of the 80 records remain.
        ASSERT_EQ(model().rowCount(), c.condition ? 39 : 80);
        // The lists as Ctrl+Q would have made them at once, by the plain definition.
        std::vector<QStringList> expected(GridColumnCount);
        for (const int column : columns) {
            // The texts are collected now, right after Ctrl+Q and before a choice or a sort,
            // because they define what a list opened later must still show. They are read from the
            // table rather than from the grid's lists, so that reading them opens no list.
            std::vector<std::string> texts;
            for (int r = 0; r < table().recordCount(); ++r)
                texts.emplace_back(table().displayText(table().rowAt(r), model().fieldOf(column)));
            for (const std::string &text : reference::quickFilterValues(texts))
                expected[static_cast<size_t>(column)] << utf8(text);
        }
        const int shown = model().rowCount();
        if (c.choice) {
            const QStringList digits = listed(GridColumnContr);
            const int five = static_cast<int>(digits.indexOf(QStringLiteral("5")));
            ASSERT_GE(five, 0);
            // The helper left out "(Нет)", so the position in its result is one less than the row
            // in the list. Only the control numbers' list has been opened by now; the names and
            // codes are listed for the first time with records already hidden.
            pick(openList(GridColumnContr), five + 1);
            ASSERT_EQ(m_grid.quickFilterChoice(GridColumnContr), QStringLiteral("5"));
            ASSERT_LT(model().rowCount(), shown);
        }
        if (c.sort) {
            // Adds one field and switches its direction. This replaces the filter dialog's script,
            // which would not find its widgets in the sort dialog.
            m_runDialog = [](QDialog &dialog) {
                child<QAbstractButton>(dialog, "ButtonAdd")->click();
                child<QAbstractButton>(dialog, "ButtonDirection")->click();
                return int(QDialog::Accepted);
            };
            key(Qt::Key_S);
        }
        // The name column comes first, so its list is always made after the choice and the sort of
        // the case. The values are also counted through the grid, which must agree with the
        // entries shown.
        for (const int column : columns) {
            EXPECT_EQ(listed(column), expected[static_cast<size_t>(column)]) << "column " << column;
            EXPECT_EQ(m_grid.quickFilterValues(column).size(), static_cast<size_t>(expected[static_cast<size_t>(column)].size()));
        }
        // Hides the line so that the next case starts without it. A remaining choice is cleared by
        // the next Ctrl+Q.
        key(Qt::Key_H);
    }
}

TEST_F(GridCommandsTest, FilterDialogAppliesItsRowsAndKeepsThemForTheNextOpening)
{
    open(someServices);
    key(Qt::Key_Q);
    // The control number 5 belongs to 010100 and 020100. The choice is made before the dialog
    // runs, to show below that the two kinds of filter work together.
    m_grid.setQuickFilterChoice(GridColumnContr, std::string("5"));
    ASSERT_EQ(model().rowCount(), 2);

    QStringList fieldChoices;
    // Notes which fields are offered, then fills in the first row of conditions. The first entry
    // of the field list is empty.
    m_runDialog = [&](QDialog &dialog) {
        auto *field = child<QComboBox>(dialog, "ComboBoxField1");
        for (int i = 0; i < field->count(); ++i)
            fieldChoices << field->itemText(i);
        child<QComboBox>(dialog, "ComboBoxOperation1")->setCurrentText(QStringLiteral(" LIKE "));
        child<QLineEdit>(dialog, "EditOperand1")->setText(QStringLiteral("01*"));
        field->setCurrentText(QStringLiteral("Код"));
        return int(QDialog::Accepted);
    };
    key(Qt::Key_T);
    EXPECT_FALSE(m_grid.quickFilterShown()) << "the dialog hides the quick-filter line";
    EXPECT_EQ(fieldChoices, (QStringList{QString(), QStringLiteral("Код"), QStringLiteral("Контр. число"),
                                         QStringLiteral("Наименование")}));
    EXPECT_TRUE(table().Filtered());
    // The condition matches 010100, 010200 and 011000, and only the first of them has the control
    // number 5. The choice counts even though its line is hidden.
    EXPECT_EQ(column(GridColumnCode), QStringList{QStringLiteral("010100")}) << "the choice 5 still restricts";

    key(Qt::Key_H);
    key(Qt::Key_Q); // clears the choice; the condition stays
    EXPECT_EQ(column(GridColumnCode),
              (QStringList{QStringLiteral("010100"), QStringLiteral("010200"), QStringLiteral("011000")}));

    // The second opening must show the row as it was accepted. It is then cleared and accepted,
    // which leaves a dialog without conditions.
    m_runDialog = [&](QDialog &dialog) {
        EXPECT_EQ(child<QComboBox>(dialog, "ComboBoxField1")->currentText(), QStringLiteral("Код"));
        EXPECT_EQ(child<QComboBox>(dialog, "ComboBoxOperation1")->currentText(), QStringLiteral(" LIKE "));
        EXPECT_EQ(child<QLineEdit>(dialog, "EditOperand1")->text(), QStringLiteral("01*"));
        child<QPushButton>(dialog, "ButtonClearFilter")->click();
        return int(QDialog::Accepted);
    };
    key(Qt::Key_T);
    EXPECT_FALSE(table().Filtered()) << "no used row switches filtering off";
    EXPECT_EQ(model().rowCount(), 6);
    EXPECT_TRUE(m_grid.gridFilter().lastRows().empty());

    // The same edits would leave a single record if they were accepted, so six records prove that
    // a cancelled dialog is discarded.
    m_runDialog = [&](QDialog &dialog) {
        child<QLineEdit>(dialog, "EditOperand1")->setText(QStringLiteral("Прокат"));
        child<QComboBox>(dialog, "ComboBoxField1")->setCurrentText(QStringLiteral("Наименование"));
        return int(QDialog::Rejected);
    };
    key(Qt::Key_T);
    EXPECT_FALSE(table().Filtered()) << "Cancel changes nothing";
    EXPECT_EQ(model().rowCount(), 6);
}

TEST_F(GridCommandsTest, FindDialogStepsThroughPartialKeysWithoutWrapping)
{
    open(someServices);
    m_grid.setCurrentIndex(model().index(0, GridColumnCode));
    int expectedField = -1;
    // One press of the find button: the object name of the direction to choose first, and the
    // record that must be current afterwards.
    struct Press
    {
        const char *direction;
        int expectedRecord;
    };
    std::vector<Press> presses;
    std::vector<int> records;
    // Works the dialog while it is open, as each click on the find button moves the current record
    // at once. The records reached are collected and compared after the dialog has closed.
    // expectedField and presses are captured by reference, so they can be changed for the next
    // opening.
    m_runDialog = [&](QDialog &dialog) {
        EXPECT_EQ(child<QComboBox>(dialog, "ComboBoxField")->currentIndex(), expectedField);
        EXPECT_TRUE(child<QPushButton>(dialog, "ButtonFindMore")->isEnabled());
        child<QLineEdit>(dialog, "EditText")->setText(QStringLiteral("01"));
        child<QCheckBox>(dialog, "CheckBoxPartialKey")->setChecked(true);
        for (const Press &press : presses) {
            child<QRadioButton>(dialog, press.direction)->setChecked(true);
            child<QPushButton>(dialog, "ButtonFindMore")->click();
            records.push_back(table().recNo());
        }
        return int(QDialog::Rejected);
    };

    // Column order Код, Контр. число, Наименование: the current cell is in the code column.
    expectedField = 0;
    // Codes beginning with 01 are in records 1, 2 and 4. "All" searches from the top each time and
    // finds 1 twice. Forward goes on from there to 2 and 4, then stays at 4 because nothing
    // follows. Backward returns to 2 and 1 and stays at 1.
    presses = {{"RadioButtonAll", 1}, {"RadioButtonAll", 1}, {"RadioButtonForward", 2}, {"RadioButtonForward", 4},
               {"RadioButtonForward", 4}, {"RadioButtonBackward", 2}, {"RadioButtonBackward", 1},
               {"RadioButtonBackward", 1}};
    key(Qt::Key_F);
    std::vector<int> expected;
    for (const Press &press : presses)
        expected.push_back(press.expectedRecord);
    EXPECT_EQ(records, expected);
    EXPECT_EQ(m_grid.currentIndex().row(), 1);

    // A hidden column is offered too, in the grid's order; the current cell's column is chosen.
    m_grid.titleHeader()->moveSection(m_grid.titleHeader()->visualIndex(GridColumnName), 0);
    // The name column has just been moved to the front, so it is entry 0 in the dialog. With the
    // current cell in that column, the expected field is 0 again although the column is another
    // one.
    m_grid.setColumnVisible(GridColumnContr, false);
    m_grid.setCurrentIndex(model().index(0, GridColumnName));
    expectedField = 0;
    // Without presses the old script only checks the chosen field and fills in the inputs; it
    // searches nothing.
    presses.clear();
    records.clear();
    QStringList offered;
    // A copy is needed: the new script calls the old one, and calling m_runDialog from within
    // itself would never end.
    const auto run = m_runDialog;
    m_runDialog = [&](QDialog &dialog) {
        auto *fields = child<QComboBox>(dialog, "ComboBoxField");
        for (int i = 0; i < fields->count(); ++i)
            offered << fields->itemText(i);
        return run(dialog);
    };
    key(Qt::Key_F);
    EXPECT_EQ(offered, (QStringList{QStringLiteral("Наименование"), QStringLiteral("Код"), QStringLiteral("Контр. число")}));
}

TEST_F(GridCommandsTest, ColumnsDialogHidesAndMovesColumns)
{
    open(sixtyRows);
    m_runDialog = [&](QDialog &dialog) {
        auto *list = child<QListWidget>(dialog, "ListColumns");
        list->item(1)->setCheckState(Qt::Unchecked); // Контр. число
        return int(QDialog::Accepted);
    };
    key(Qt::Key_W);
    EXPECT_TRUE(m_grid.isColumnHidden(GridColumnContr));
    EXPECT_TRUE(titles().isSectionHidden(GridColumnContr));

    // Two steps up bring the name from row 2 to row 0, so the second click relies on the moved row
    // staying current. The hidden column keeps its place in the list and must stay hidden when the
    // dialog is accepted.
    m_runDialog = [&](QDialog &dialog) {
        auto *list = child<QListWidget>(dialog, "ListColumns");
        EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked) << "the hidden column is listed unchecked";
        list->setCurrentRow(2); // Наименование
        child<QAbstractButton>(dialog, "ButtonUp")->click();
        child<QAbstractButton>(dialog, "ButtonUp")->click();
        return int(QDialog::Accepted);
    };
    key(Qt::Key_W);
    // The column constants are logical numbers, which stay with a column when it moves.
    // logicalIndex() asks which column is at a position, and visualIndex() asks the reverse.
    EXPECT_EQ(titles().logicalIndex(0), GridColumnName);
    EXPECT_FALSE(m_grid.isColumnHidden(GridColumnName));
    EXPECT_EQ(titles().logicalIndex(1), GridColumnCode);
    EXPECT_EQ(titles().visualIndex(GridColumnName), 0);
    EXPECT_TRUE(m_grid.isColumnHidden(GridColumnContr));

    m_runDialog = [&](QDialog &dialog) {
        auto *list = child<QListWidget>(dialog, "ListColumns");
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setCheckState(Qt::Unchecked);
        return int(QDialog::Rejected);
    };
    key(Qt::Key_W);
    EXPECT_FALSE(m_grid.isColumnHidden(GridColumnName)) << "Cancel changes nothing";

    // Reuses the script that unchecks everything, but drops its Rejected result and accepts. The
    // difference between the two runs is therefore the result alone.
    const auto accept = m_runDialog;
    m_runDialog = [&](QDialog &dialog) {
        accept(dialog);
        return int(QDialog::Accepted);
    };
    key(Qt::Key_W);
    for (int c = 0; c < GridColumnCount; ++c)
        EXPECT_TRUE(m_grid.isColumnHidden(c)) << "every column may be hidden";
    EXPECT_EQ(table().recordCount(), 60);
}

TEST_F(GridCommandsTest, SortDialogNeverReordersAndSelectionLeavesTheRecord)
{
    open(someServices);
    const QStringList codes = column(GridColumnCode);
    // Adds two fields and switches a direction, then accepts. Even an accepted sort must leave the
    // records, the columns and the title text as they were.
    m_runDialog = [&](QDialog &dialog) {
        auto *add = child<QAbstractButton>(dialog, "ButtonAdd");
        add->click();
        add->click();
        child<QAbstractButton>(dialog, "ButtonDirection")->click();
        return int(QDialog::Accepted);
    };
    key(Qt::Key_S);
    EXPECT_EQ(m_dialogs, QStringList{QStringLiteral("Sort on field")});
    EXPECT_EQ(column(GridColumnCode), codes);
    EXPECT_EQ(titles().logicalIndex(0), GridColumnCode);
    EXPECT_EQ(model().headerData(GridColumnCode, Qt::Horizontal).toString(), QStringLiteral("Код"));

    table().setRecNo(3);
    // The index holds a row and a column, to be compared at the end after the records have been
    // narrowed and widened again.
    const QModelIndex current = m_grid.currentIndex();
    // Created after the move to record 3, so that only the select and width commands are counted.
    // Both go through the records and must neither move the current one nor cause a repaint of
    // rows.
    NoticeCounter counter(m_data.DatasourceCODEVDT);
    key(Qt::Key_A);
    key(Qt::Key_Execute);
    EXPECT_EQ(counter.notices, 0) << "walks that move nothing repaint no rows";
    EXPECT_EQ(m_grid.selection().count(), 6U);
    key(Qt::Key_Insert);
    EXPECT_EQ(m_grid.selection().count(), 0U);
    key(Qt::Key_Q);
    m_grid.setQuickFilterChoice(GridColumnContr, std::string("5")); // two records shown
    ASSERT_EQ(model().rowCount(), 2);
    table().setRecNo(1);
    // Nothing is marked before this, so inverting marks exactly the two shown records. The four
    // hidden ones stay unmarked, which the next inversion depends on.
    key(Qt::Key_Printer);
    EXPECT_EQ(m_grid.selection().count(), 2U) << "only the shown records";
    EXPECT_EQ(table().recNo(), 1);
    m_grid.setQuickFilterChoice(GridColumnContr, std::nullopt);
    table().setRecNo(3);
    // All six records are shown again. The two marked ones lose their marks and the other four
    // gain them, so four are left; had the marks not outlasted the change of filter, it would be
    // six.
    key(Qt::Key_Printer);
    EXPECT_EQ(m_grid.selection().count(), 4U);
    EXPECT_EQ(table().recNo(), 3);
    EXPECT_EQ(m_grid.currentIndex(), current);

    table().close();
    EXPECT_EQ(m_grid.selection().count(), 0U) << "closing the table drops the marks";
}

TEST_F(GridCommandsTest, FittingTheWidthsTakesTheWidestTextOrTheTitle)
{
    open(someServices);
    table().setRecNo(2);
    // The expected width by the plain way, measuring every text of the field. resolve() fills what
    // the column's font leaves open from the grid's font.
    const auto cellWidth = [&](int column, int field) {
        const QFontMetrics metrics(m_grid.columns()[static_cast<size_t>(column)].font.resolve(m_grid.font()));
        int widest = 0;
        for (int r = 0; r < table().recordCount(); ++r)
            widest = std::max(widest, metrics.horizontalAdvance(utf8(table().displayText(table().rowAt(r), field))));
        return widest;
    };
    const auto titleWidth = [&](int column, const QString &text) {
        return QFontMetrics(m_grid.columns()[static_cast<size_t>(column)].titleFont.resolve(titles().font()))
            .horizontalAdvance(text);
    };

    m_grid.setColumnVisible(GridColumnName, false);
    m_grid.setColumnWidth(GridColumnContr, 60); // the title breaks: "Контр." over "число"
    ASSERT_EQ(titles().titleLines(GridColumnContr).size(), 2);
    key(Qt::Key_Execute);

    // A column gets the larger of two widths: its widest text plus 6, or its title plus 8. The
    // check that follows makes sure that in this column the text is what decides.
    EXPECT_EQ(m_grid.columnWidth(GridColumnCode), std::max(cellWidth(GridColumnCode, FieldCODE) + 6, titleWidth(GridColumnCode, QStringLiteral("Код")) + 8));
    EXPECT_GT(cellWidth(GridColumnCode, FieldCODE) + 6, titleWidth(GridColumnCode, QStringLiteral("Код")) + 8);
    // The title is broken into two lines at this point, and only its last line counts, so the
    // column comes out narrower than the whole title.
    EXPECT_EQ(m_grid.columnWidth(GridColumnContr), titleWidth(GridColumnContr, QStringLiteral("число")) + 8)
        << "the digits are narrower than the title's last line";
    // The width of a hidden column is asked of the title header here. The grid is asked once the
    // column is shown again, and must give the same width.
    EXPECT_EQ(titles().columnWidth(GridColumnName), cellWidth(GridColumnName, FieldNAME) + 6) << "hidden too";
    m_grid.setColumnVisible(GridColumnName, true);
    EXPECT_EQ(m_grid.columnWidth(GridColumnName), cellWidth(GridColumnName, FieldNAME) + 6);
    EXPECT_EQ(table().recNo(), 2);

    // At 110 the title fits on one line, so its last line is the whole title and fitting gives a
    // larger width than before. The result thus depends on how the title is broken when the key is
    // pressed.
    m_grid.setColumnWidth(GridColumnContr, 110);
    key(Qt::Key_Execute);
    EXPECT_EQ(m_grid.columnWidth(GridColumnContr), titleWidth(GridColumnContr, QStringLiteral("Контр. число")) + 8);
}

TEST_F(GridCommandsTest, WithTheTableClosedOnlyFindColumnsAndTheQuickFilterLineWork)
{
    open(sixtyRows);
    table().close();
    // One script serves whichever dialog opens and recognizes it by the widgets it has. It uses
    // findChild directly, because child() would report a failure for widgets that are rightly
    // absent.
    m_runDialog = [&](QDialog &dialog) {
        if (auto *findMore = dialog.findChild<QPushButton *>(QStringLiteral("ButtonFindMore"))) {
            EXPECT_FALSE(findMore->isEnabled());
        }
        if (auto *list = dialog.findChild<QListWidget *>(QStringLiteral("ListColumns"))) {
            list->item(2)->setCheckState(Qt::Unchecked);
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    };
    for (Qt::Key k : {Qt::Key_F, Qt::Key_W, Qt::Key_T, Qt::Key_S})
        key(k);
    // Two titles for four keys: the filter and sort dialogs do not open without a table. The
    // columns dialog takes full effect, as hiding a column needs no records.
    EXPECT_EQ(m_dialogs, (QStringList{QStringLiteral("Find data"), QStringLiteral("Grid columns")}));
    EXPECT_TRUE(m_grid.isColumnHidden(GridColumnName));

    for (Qt::Key k : {Qt::Key_A, Qt::Key_Printer, Qt::Key_Execute})
        key(k);
    EXPECT_EQ(m_grid.selection().count(), 0U);
    // 100 is the width the code column starts with; with no records to measure the fitting command
    // leaves it alone.
    EXPECT_EQ(m_grid.columnWidth(GridColumnCode), 100);

    key(Qt::Key_Q);
    EXPECT_TRUE(m_grid.quickFilterShown());
    EXPECT_TRUE(m_grid.quickFilterValues(GridColumnContr).empty()) << "\"(Нет)\" is the only entry";
    EXPECT_EQ(openList(GridColumnContr), nullptr) << "the cells open nothing";
    key(Qt::Key_H);
    EXPECT_FALSE(m_grid.quickFilterShown());

    // The line was hidden before the table opened, so nothing filters and all records are shown.
    table().open();
    EXPECT_EQ(model().rowCount(), 60);
    EXPECT_FALSE(table().Filtered());
}

TEST_F(GridCommandsTest, AQuickFilterChoiceOutlastsTheTableClosingAndFiltersWhenItOpens)
{
    open(sixtyRows);
    key(Qt::Key_Q);
    pick(openList(GridColumnContr), 6);
    ASSERT_EQ(model().rowCount(), 6);

    table().close();
    EXPECT_EQ(m_grid.quickFilterChoice(GridColumnContr), QStringLiteral("5"));
    EXPECT_EQ(model().headerData(GridColumnContr, Qt::Horizontal, GridFilterTextRole).toString(), QStringLiteral("5"));
    EXPECT_FALSE(model().headerData(GridColumnContr, Qt::Horizontal, GridFilterItalicRole).toBool());

    // The choice made before closing is applied by opening alone, without another key. Otherwise
    // the title row would show a 5 above unfiltered records.
    table().open();
    EXPECT_EQ(column(GridColumnContr), QStringList(6, QStringLiteral("5"))) << "the title row shows what filters";
    m_grid.setQuickFilterChoice(GridColumnContr, std::nullopt);
    EXPECT_EQ(model().rowCount(), 60);
    EXPECT_EQ(model().headerData(GridColumnContr, Qt::Horizontal, GridFilterTextRole).toString(), QStringLiteral("(Нет)"));
}

// The widest text found from bounds must be the widest measured one by one, in every font of the
// grid, for texts full of kerning pairs, with unbounded characters mixed in.
TEST(WidestTextMeterTest, FindsExactlyTheWidestText)
{
    const std::vector<std::u16string> pieces = {
        u"A", u"V", u"W", u"T", u"o", u"y", u"L", u"P", u"F", u"r", u".", u",", u"-", u" ", u"'", u"\"", u"1", u"7",
        u"0", u"Г", u"Т", u"У", u"Л", u"А", u"Д", u"о", u"а", u"ь", u"«", u"»", u"(", u")", u"f", u"i", u"l", u"ш",
    };
    const std::vector<std::u16string> rare = {u"\u0301", u"\u4e2d", u"\t", u"\u0645\u0631"};
    const QFont fonts[] = {
        gridColumnFont(QStringLiteral("Arial"), false, false),
        gridColumnFont(QStringLiteral("Arial"), true, false),
        gridColumnFont(QStringLiteral("Arial Narrow"), true, true),
    };
    // A fixed seed gives the same texts in every run, so a failing batch can be repeated.
    std::mt19937 random(20261215u);
    for (const QFont &font : fonts) {
        SCOPED_TRACE(font.family().toStdString());
        const QFontMetrics metrics(font);
        // One meter serves all batches of a font, so whatever it remembers from earlier texts must
        // not change a later result.
        WidestTextMeter meter(font);
        for (int batch = 0; batch < 150; ++batch) {
            std::vector<std::string> texts;
            const int count = 1 + static_cast<int>(random() % 12);
            for (int t = 0; t < count; ++t) {
                std::u16string text;
                // Lengths run from 0 to 23 pieces, so empty texts occur as well. About one piece
                // in forty is taken from the rare ones.
                const int length = static_cast<int>(random() % 24);
                for (int k = 0; k < length; ++k)
                    text += random() % 40 == 0 ? rare[random() % rare.size()] : pieces[random() % pieces.size()];
                texts.push_back(QString::fromStdU16String(text).toStdString());
            }
            if (batch % 10 == 0)
                texts.push_back("\xD0"); // broken UTF-8
            // The views point into the strings, so they are made only after the last push_back; a
            // growing vector would move the strings and leave the views dangling.
            std::vector<std::string_view> views(texts.begin(), texts.end());
            int expected = 0;
            for (const std::string &text : texts)
                expected = std::max(expected, metrics.horizontalAdvance(QString::fromStdString(text)));
            // Equality rather than a bound: a text wrongly left out shows as too small a width, a
            // bound taken for a measurement as too large a one.
            ASSERT_EQ(meter.widest(views), expected) << "batch " << batch;
        }
    }
}

// Thousands of texts over a few hundred characters (Latin, Latin-1, Greek, Cyrillic, digits and
// punctuation, and some the bound does not cover). The first half uses only the first fifty, so
// that the pairs measured among them must survive the growth of the pairs' table that the second
// half brings; the texts kept as possibly widest are measured and left out many times over.
TEST(WidestTextMeterTest, FindsExactlyTheWidestAmongThousandsOfTextsOfManyCharacters)
{
    // The four ranges hold 95, 224, 57 and 96 characters, 472 in all. Their order matters: the
    // first fifty, which the first half of the texts is limited to, run from the space to the
    // letter Q.
    std::vector<char16_t> characters;
    for (char16_t c = 0x20; c < 0x7F; ++c)
        characters.push_back(c);
    for (char16_t c = 0xA0; c < 0x180; ++c)
        characters.push_back(c);
    for (char16_t c = 0x391; c < 0x3CA; ++c)
        characters.push_back(c);
    for (char16_t c = 0x400; c < 0x460; ++c)
        characters.push_back(c);
    const std::u16string rare[] = {u"\u0301", u"\u2014", u"\t"};
    std::mt19937 random(20261216u);
    for (const QFont &font : {gridColumnFont(QStringLiteral("Arial"), false, false),
                              gridColumnFont(QStringLiteral("Arial Narrow"), true, true)}) {
        SCOPED_TRACE(font.family().toStdString());
        const QFontMetrics metrics(font);
        std::vector<std::string> texts(6000);
        int expected = 0;
        for (std::size_t t = 0; t < texts.size(); ++t) {
            // Texts 0 to 2999 draw on fifty characters, the other 3000 on all of them. Both halves
            // go to the meter in a single call, so the growth happens in the middle of its work.
            const std::size_t alphabet = t < texts.size() / 2 ? 50 : characters.size();
            std::u16string characters16;
            const int length = static_cast<int>(random() % 40);
            for (int k = 0; k < length; ++k) {
                if (random() % 500 == 0)
                    characters16 += rare[random() % std::size(rare)];
                else
                    characters16 += characters[random() % alphabet];
            }
            const QString text = QString::fromStdU16String(characters16);
            texts[t] = text.toStdString();
            expected = std::max(expected, metrics.horizontalAdvance(text));
        }
        std::vector<std::string_view> views(texts.begin(), texts.end());
        WidestTextMeter meter(font);
        EXPECT_EQ(meter.widest(views), expected);
        // A correct width could also be had by measuring everything. This limit, fewer than 600 of
        // the 6000 texts, checks that the meter avoids it.
        EXPECT_LT(meter.measuredTexts(), texts.size() / 10);
    }
}

TEST(WidestTextMeterTest, MeasuresFewTextsWhereManyAreAlike)
{
    const QFont font = gridColumnFont(QStringLiteral("Arial"), false, false);
    std::vector<std::string> texts;
    // The texts differ only in their digits and so have nearly equal widths, which makes it hard
    // to rule many of them out without measuring.
    for (int i = 0; i < 20000; ++i)
        texts.push_back(std::to_string(100000 + i) + " Услуга номер " + std::to_string(i % 977));
    texts.push_back("Услуга");
    std::vector<std::string_view> views(texts.begin(), texts.end());
    WidestTextMeter meter(font);
    int expected = 0;
    const QFontMetrics metrics(font);
    for (const std::string &text : texts)
        expected = std::max(expected, metrics.horizontalAdvance(QString::fromStdString(text)));
    EXPECT_EQ(meter.widest(views), expected);
    // Fewer than 200 of the 20001 texts may be measured exactly.
    EXPECT_LT(meter.measuredTexts(), 200U);
    EXPECT_EQ(meter.widest({}), 0);

    // The widest text first, ahead of thousands that it beats.
    const std::string widest = "Услуга номер 999999 с выездом мастера на дом";
    // Only the views change, so those made earlier stay valid, and the new string lives as long as
    // they are used. With the winner in front, the thousands after it must be dismissed without
    // being measured.
    views.insert(views.begin(), widest);
    EXPECT_EQ(meter.widest(views), metrics.horizontalAdvance(QString::fromStdString(widest)));
    EXPECT_LT(meter.measuredTexts(), 200U);
}

} // namespace
