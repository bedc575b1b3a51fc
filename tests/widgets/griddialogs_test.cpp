// The grid's find, columns, filter and sort dialogs, driven through their controls.
#include "ui/main/columnsdlg.h"
#include "ui/main/core/gridfilter.h"
#include "ui/main/filterdlg.h"
#include "ui/main/finddlg.h"
#include "ui/main/sortdlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <ostream>
#include <vector>

// Builds the find, columns, filter and sort dialogs over one shared column list, works their
// buttons, lists and edits by object name, and compares what the widgets show with what the
// dialogs return. The lookup and text-listing helpers feed the checks, and showModal comes before
// simulated input. Results come back as a FindRequest passed to a callback, or from places(),
// rows() and sortFields(). Filter rows also make a round trip through GridFilter. PrintTo stays in
// the global namespace beside QString, where googletest finds it by argument-dependent lookup and
// so prints readable text in failures.
void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// The grid's columns in a moved order, the control number hidden; fields as in the table.
const std::vector<GridDialogColumn> Columns = {
    {QStringLiteral("Наименование"), 1, true},
    {QStringLiteral("Код"), 0, true},
    {QStringLiteral("Контр. число"), 2, false},
};

// Object names are the contract between these tests and the dialogs: renaming a control breaks the
// lookup at run time, not at compile time.
template<typename T>
T *child(const QWidget &parent, const QString &name)
{
    T *widget = parent.findChild<T *>(name);
    // ADD_FAILURE records the missing name and lets the function go on to return null. A fatal
    // ASSERT could not be used here, since googletest allows those only in functions returning
    // void.
    if (!widget)
        ADD_FAILURE() << "no " << name.toStdString();
    return widget;
}

// Collects the entries in display order, so one comparison covers the count, the order and the
// wording.
QStringList comboTexts(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

QStringList listTexts(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// Must return void because of the ASSERT inside. A fatal failure leaves this helper but does not
// by itself end the test that called it.
void showModal(QDialog &dialog)
{
    // open() returns at once, whereas exec() would run its own event loop and block the test
    // before it could press anything.
    dialog.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
}

} // namespace

TEST(FindDialogTest, ShowsItsTextsWithTheCurrentColumnChosen)
{
    // The second argument is a position in Columns, not a field number: position 1 is "Код", whose
    // field number is 0. The dialog is never shown here, so the checks see the state left by its
    // constructor.
    TFindDialog dialog(Columns, 1, true, {});
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Find data"));
    EXPECT_EQ(child<QLabel>(dialog, QStringLiteral("LabelText"))->text(), QStringLiteral("Text to find"));
    EXPECT_EQ(child<QLabel>(dialog, QStringLiteral("LabelField"))->text(), QStringLiteral("Find on field"));
    auto *combo = child<QComboBox>(dialog, QStringLiteral("ComboBoxField"));
    // The hidden third column is offered too; searching is not limited to visible columns.
    EXPECT_EQ(comboTexts(combo), (QStringList{"Наименование", "Код", "Контр. число"}));
    EXPECT_EQ(combo->currentIndex(), 1);

    auto *caseSensitive = child<QCheckBox>(dialog, QStringLiteral("CheckBoxCaseSensitive"));
    auto *partialKey = child<QCheckBox>(dialog, QStringLiteral("CheckBoxPartialKey"));
    EXPECT_EQ(caseSensitive->text(), QStringLiteral("Case sensetive"));
    EXPECT_EQ(partialKey->text(), QStringLiteral("Partial key"));
    EXPECT_FALSE(caseSensitive->isChecked());
    EXPECT_FALSE(partialKey->isChecked());

    auto *all = child<QRadioButton>(dialog, QStringLiteral("RadioButtonAll"));
    EXPECT_EQ(all->text(), QStringLiteral("All"));
    EXPECT_TRUE(all->isChecked());
    EXPECT_EQ(child<QRadioButton>(dialog, QStringLiteral("RadioButtonForward"))->text(), QStringLiteral("Forward"));
    EXPECT_EQ(child<QRadioButton>(dialog, QStringLiteral("RadioButtonBackward"))->text(), QStringLiteral("Backward"));

    auto *findMore = child<QPushButton>(dialog, QStringLiteral("ButtonFindMore"));
    EXPECT_EQ(findMore->text(), QStringLiteral("Find more"));
    EXPECT_TRUE(findMore->isDefault());
    EXPECT_EQ(child<QPushButton>(dialog, QStringLiteral("ButtonClose"))->text(), QStringLiteral("&Close"));
    EXPECT_EQ(dialog.request().direction, FindDirection::All);
}

TEST(FindDialogTest, FindMoreRunsAStepAndStaysOpen)
{
    // Declared before the dialog because the callback holds it by reference, so it outlives the
    // dialog.
    std::vector<FindRequest> steps;
    TFindDialog dialog(Columns, 0, true, [&](const FindRequest &request) { steps.push_back(request); });
    showModal(dialog);
    auto *edit = child<QLineEdit>(dialog, QStringLiteral("EditText"));
    edit->setText(QStringLiteral("Ремонт"));
    // Position 2 is the hidden column, whose field number is also 2.
    child<QComboBox>(dialog, QStringLiteral("ComboBoxField"))->setCurrentIndex(2);
    child<QCheckBox>(dialog, QStringLiteral("CheckBoxPartialKey"))->setChecked(true);
    child<QRadioButton>(dialog, QStringLiteral("RadioButtonBackward"))->setChecked(true);

    child<QPushButton>(dialog, QStringLiteral("ButtonFindMore"))->click();
    ASSERT_EQ(steps.size(), 1U);
    EXPECT_EQ(steps[0].field, 2);
    EXPECT_EQ(steps[0].text, "Ремонт");
    EXPECT_FALSE(steps[0].caseSensitive);
    EXPECT_TRUE(steps[0].partialKey);
    EXPECT_EQ(steps[0].direction, FindDirection::Backward);
    // A step is reported through the callback while the dialog stays up, so the user can search
    // again with changed options.
    EXPECT_TRUE(dialog.isVisible());

    // Enter in the text presses the default button.
    child<QCheckBox>(dialog, QStringLiteral("CheckBoxCaseSensitive"))->setChecked(true);
    child<QRadioButton>(dialog, QStringLiteral("RadioButtonForward"))->setChecked(true);
    // The edit keeps its text from the first step; the second request differs in its case option
    // and direction.
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_EQ(steps.size(), 2U);
    EXPECT_TRUE(steps[1].caseSensitive);
    EXPECT_EQ(steps[1].direction, FindDirection::Forward);
    EXPECT_TRUE(dialog.isVisible());

    // Escape goes from the edit up to the dialog, which closes without running another step, so
    // the count stays at 2.
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(steps.size(), 2U);
}

TEST(FindDialogTest, FindMoreIsDisabledWhileTheTableIsClosed)
{
    int steps = 0;
    // The third argument says whether the table is open; false starts the dialog with its search
    // button disabled.
    TFindDialog dialog(Columns, 0, false, [&](const FindRequest &) { ++steps; });
    showModal(dialog);
    auto *findMore = child<QPushButton>(dialog, QStringLiteral("ButtonFindMore"));
    EXPECT_FALSE(findMore->isEnabled());
    auto *edit = child<QLineEdit>(dialog, QStringLiteral("EditText"));
    edit->setText(QStringLiteral("01"));
    // Return would press the default button, but a disabled button ignores it, so the keyboard
    // cannot get round the closed table.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(steps, 0);

    // The state can change while the dialog is up: the same button works again without the dialog
    // being rebuilt.
    dialog.setTableOpen(true);
    EXPECT_TRUE(findMore->isEnabled());
    findMore->click();
    EXPECT_EQ(steps, 1);

    child<QPushButton>(dialog, QStringLiteral("ButtonClose"))->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST(ColumnsDialogTest, MovesEntriesWithTheirChecks)
{
    TColumnsDialog dialog(Columns);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Grid columns"));
    auto *list = child<QListWidget>(dialog, QStringLiteral("ListColumns"));
    auto *up = child<QToolButton>(dialog, QStringLiteral("ButtonUp"));
    auto *down = child<QToolButton>(dialog, QStringLiteral("ButtonDown"));
    EXPECT_EQ(up->toolTip(), QStringLiteral("Move selected column up"));
    EXPECT_EQ(down->toolTip(), QStringLiteral("Move selected column down"));
    EXPECT_EQ(listTexts(list), (QStringList{"Наименование", "Код", "Контр. число"}));
    EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(list->item(2)->checkState(), Qt::Unchecked);

    showModal(dialog);
    // The moved entry stays selected, so repeated clicks carry it along: from row 2 to row 1, then
    // to row 0, where the third click changes nothing.
    list->setCurrentRow(2);
    up->click();
    up->click();
    up->click(); // already at the top
    EXPECT_EQ(listTexts(list), (QStringList{"Контр. число", "Наименование", "Код"}));
    EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
    // Row 1 is now "Наименование". Moving it down gives "Контр. число", "Код", "Наименование", and
    // the two check changes below then fall on "Контр. число" and "Код".
    list->setCurrentRow(1);
    down->click();
    list->item(0)->setCheckState(Qt::Checked);
    list->item(1)->setCheckState(Qt::Unchecked);

    const std::vector<TColumnsDialog::Place> places = dialog.places();
    ASSERT_EQ(places.size(), 3U);
    // Place::column is the entry's position in the vector given to the constructor, not its field
    // number. "Код" stands second in the list and was at position 1, so places[1].column is 1
    // although its field number is 0.
    EXPECT_EQ(places[0].column, 2);
    EXPECT_TRUE(places[0].visible);
    EXPECT_EQ(places[1].column, 1);
    EXPECT_FALSE(places[1].visible);
    EXPECT_EQ(places[2].column, 0);
    EXPECT_TRUE(places[2].visible);

    child<QDialogButtonBox>(dialog, QStringLiteral("ButtonBox"))->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(ColumnsDialogTest, EveryColumnMayBeHiddenAndCancelRejects)
{
    TColumnsDialog dialog(Columns);
    showModal(dialog);
    auto *list = child<QListWidget>(dialog, QStringLiteral("ListColumns"));
    // Unchecking goes through to the last entry; the dialog does not insist on keeping one column
    // visible.
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(Qt::Unchecked);
    for (const TColumnsDialog::Place &place : dialog.places())
        EXPECT_FALSE(place.visible);
    child<QDialogButtonBox>(dialog, QStringLiteral("ButtonBox"))->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

class FilterDialogTest : public ::testing::Test
{
protected:
    // Control names count rows from 1, while the vector from rows() counts from 0, so row 3 on
    // screen is rows()[2].
    QComboBox *field(const QDialog &d, int row) { return child<QComboBox>(d, QStringLiteral("ComboBoxField%1").arg(row)); }
    QComboBox *operation(const QDialog &d, int row)
    {
        return child<QComboBox>(d, QStringLiteral("ComboBoxOperation%1").arg(row));
    }
    QLineEdit *operand(const QDialog &d, int row) { return child<QLineEdit>(d, QStringLiteral("EditOperand%1").arg(row)); }
    QComboBox *connector(const QDialog &d, int row)
    {
        return child<QComboBox>(d, QStringLiteral("ComboBoxConnector%1").arg(row));
    }
};

TEST_F(FilterDialogTest, NineRowsOfVisibleFieldsOperationsAndConnectors)
{
    TFilterDialog dialog(Columns, {});
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Filter conditions"));
    for (int row = 1; row <= 9; ++row) {
        // The list starts with a blank entry, meaning the row is unused, and leaves out the hidden
        // column. Combo indexes are therefore shifted: 1 is "Наименование" and 2 is "Код".
        EXPECT_EQ(comboTexts(field(dialog, row)), (QStringList{"", "Наименование", "Код"})) << row;
        // Later tests pick operations by index in this order, for example 5 for " <> " and 7 for "
        // IS NULL ". The surrounding spaces are part of the text that rows() returns.
        EXPECT_EQ(comboTexts(operation(dialog, row)), (QStringList{" = ", " > ", " < ", " >= ", " <= ", " <> ",
                                                                   " LIKE ", " IS NULL ", " IS NOT NULL "}))
            << row;
        EXPECT_EQ(operand(dialog, row)->text(), QString()) << row;
        if (row < 9) {
            EXPECT_EQ(comboTexts(connector(dialog, row)), (QStringList{"And", "Or"})) << row;
        }
    }
    // Connectors link a row to the next one, so the ninth has none. findChild is called directly
    // because child() would record a failure for the expected absence.
    EXPECT_EQ(dialog.findChild<QComboBox *>(QStringLiteral("ComboBoxConnector9")), nullptr);
    EXPECT_EQ(child<QPushButton>(dialog, QStringLiteral("ButtonClearFilter"))->text(), QStringLiteral("Clear filter"));
    EXPECT_EQ(child<QPushButton>(dialog, QStringLiteral("ButtonCancel"))->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(child<QPushButton>(dialog, QStringLiteral("ButtonApply"))->text(), QStringLiteral("Apply"));
    // An untouched row gives field -1 for the blank entry. The ninth row also reports And,
    // although it has no connector control.
    for (const FilterRow &row : dialog.rows()) {
        EXPECT_EQ(row.field, -1);
        EXPECT_EQ(row.operation, " = ");
        EXPECT_EQ(row.connector, FilterConnector::And);
    }
}

TEST_F(FilterDialogTest, OperationsWithoutOperandEmptyAndDisableIt)
{
    TFilterDialog dialog(Columns, {});
    showModal(dialog);
    QLineEdit *edit = operand(dialog, 3);
    field(dialog, 3)->setCurrentIndex(1);
    // Typed keys make a QLineEdit emit textEdited as well as textChanged; setText emits only
    // textChanged.
    QTest::keyClicks(edit, QStringLiteral("abc"));
    EXPECT_EQ(field(dialog, 3)->currentText(), QStringLiteral("Наименование"));

    operation(dialog, 3)->setCurrentIndex(7); // " IS NULL "
    EXPECT_EQ(edit->text(), QString());
    EXPECT_FALSE(edit->isEnabled());
    // Emptied for an operation that takes no operand, the row keeps the field it tests.
    EXPECT_EQ(field(dialog, 3)->currentText(), QStringLiteral("Наименование"));
    // Index 8 is " IS NOT NULL ", the other operation without an operand.
    operation(dialog, 3)->setCurrentIndex(8);
    EXPECT_FALSE(edit->isEnabled());
    // Index 6 is " LIKE ", which takes an operand again. The edit comes back enabled and empty,
    // and that emptiness does not clear the field.
    operation(dialog, 3)->setCurrentIndex(6);
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_EQ(field(dialog, 3)->currentText(), QStringLiteral("Наименование"));

    // Deleting the operand clears the field.
    QTest::keyClicks(edit, QStringLiteral("x*"));
    // The first Backspace leaves "x", so the field stays; the second empties the edit, and that is
    // what resets the field to blank.
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(field(dialog, 3)->currentText(), QStringLiteral("Наименование"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(field(dialog, 3)->currentIndex(), 0);
    EXPECT_EQ(dialog.rows()[2].field, -1);
}

TEST_F(FilterDialogTest, ShowsTheLastRowsAndReturnsTheEditedOnes)
{
    GridFilter filter;
    // The unused first row does not come back: the three rows with a field fill dialog rows 1 to
    // 3, and row 4 is blank.
    filter.applyFilterRows(std::vector<FilterRow>{
        {-1, " = ", "unused", FilterConnector::Or},
        {0, " LIKE ", "01*", FilterConnector::Or},
        {1, " IS NULL ", "", FilterConnector::And},
        {2, " = ", "5", FilterConnector::And}, // a hidden column's row shows a blank field
    });
    TFilterDialog dialog(Columns, filter.lastRows());
    showModal(dialog);
    EXPECT_EQ(field(dialog, 1)->currentText(), QStringLiteral("Код"));
    EXPECT_EQ(operation(dialog, 1)->currentText(), QStringLiteral(" LIKE "));
    EXPECT_EQ(operand(dialog, 1)->text(), QStringLiteral("01*"));
    EXPECT_EQ(connector(dialog, 1)->currentText(), QStringLiteral("Or"));
    EXPECT_EQ(field(dialog, 2)->currentText(), QStringLiteral("Наименование"));
    EXPECT_EQ(operation(dialog, 2)->currentText(), QStringLiteral(" IS NULL "));
    EXPECT_FALSE(operand(dialog, 2)->isEnabled());
    // The hidden column is not in the combo, so the field falls back to blank, yet the operand "5"
    // is still shown.
    EXPECT_EQ(field(dialog, 3)->currentIndex(), 0);
    EXPECT_EQ(operand(dialog, 3)->text(), QStringLiteral("5"));
    EXPECT_EQ(field(dialog, 4)->currentIndex(), 0);

    connector(dialog, 3)->setCurrentIndex(1); // joins row 4, across the unused row 3
    // Index 2 is "Код" and, on the next line, index 5 is " <> ".
    field(dialog, 4)->setCurrentIndex(2);
    operation(dialog, 4)->setCurrentIndex(5);
    QTest::keyClicks(operand(dialog, 4), QStringLiteral("020000"));
    child<QPushButton>(dialog, QStringLiteral("ButtonApply"))->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    const std::vector<FilterRow> rows = dialog.rows();
    // All nine rows are returned, used or not, so an index keeps matching its row on screen.
    ASSERT_EQ(rows.size(), 9U);
    EXPECT_EQ(rows[0].field, 0);
    EXPECT_EQ(rows[1].field, 1);
    EXPECT_EQ(rows[1].operation, " IS NULL ");
    EXPECT_EQ(rows[1].connector, FilterConnector::And);
    EXPECT_EQ(rows[2].connector, FilterConnector::Or);
    // Filter rows carry the field number: "Код" is 0 here, although its combo index is 2 and its
    // position in Columns is 1.
    EXPECT_EQ(rows[3].field, 0);
    EXPECT_EQ(rows[3].operation, " <> ");
    EXPECT_EQ(rows[3].operand, "020000");
    filter.applyFilterRows(rows);
    // Rows 1, 2 and 4 have a field, so three conditions result. The last one joins with Or, taken
    // from row 3 directly above it, not with the And of row 2, the previous used row.
    ASSERT_EQ(filter.condition().conditions().size(), 3U);
    EXPECT_EQ(filter.condition().conditions()[2].join, FilterConnector::Or);
}

TEST_F(FilterDialogTest, ClearFilterResetsEveryRowAndStaysOpen)
{
    // The second row takes no operand, so its edit starts disabled; clearing must enable it again
    // as well as reset the texts.
    const std::vector<FilterRow> last = {{0, " LIKE ", "01*", FilterConnector::Or}, {1, " IS NOT NULL ", "", {}}};
    TFilterDialog dialog(Columns, last);
    showModal(dialog);
    child<QPushButton>(dialog, QStringLiteral("ButtonClearFilter"))->click();
    EXPECT_TRUE(dialog.isVisible());
    for (int row = 1; row <= 9; ++row) {
        EXPECT_EQ(field(dialog, row)->currentIndex(), 0) << row;
        EXPECT_EQ(operation(dialog, row)->currentText(), QStringLiteral(" = ")) << row;
        EXPECT_EQ(operand(dialog, row)->text(), QString()) << row;
        EXPECT_TRUE(operand(dialog, row)->isEnabled()) << row;
        if (row < 9) {
            EXPECT_EQ(connector(dialog, row)->currentText(), QStringLiteral("And")) << row;
        }
    }
    // With each field blank, no row counts as a condition, so these rows filter nothing.
    EXPECT_TRUE(usedConditions(dialog.rows()).empty());

    child<QPushButton>(dialog, QStringLiteral("ButtonCancel"))->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST(SortDialogTest, ChoosesSortFieldsTheirOrderAndDirections)
{
    TSortDialog dialog(Columns);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Sort on field"));
    showModal(dialog);
    auto *columns = child<QListWidget>(dialog, QStringLiteral("ListColumns"));
    auto *sortFields = child<QListWidget>(dialog, QStringLiteral("ListSortFields"));
    // Unlike the filter's field list, the sort dialog offers the hidden column too.
    EXPECT_EQ(listTexts(columns), (QStringList{"Наименование", "Код", "Контр. число"}));

    // Adding moves an entry out of the left list. With "Код" gone, row 0 is still "Наименование",
    // which is added second.
    columns->setCurrentRow(1);
    child<QToolButton>(dialog, QStringLiteral("ButtonAdd"))->click();
    columns->setCurrentRow(0);
    child<QToolButton>(dialog, QStringLiteral("ButtonAdd"))->click();
    // The newly added entry is the current one, so both buttons act on "Наименование": it turns
    // descending, then moves above "Код". The direction travels with the entry.
    child<QPushButton>(dialog, QStringLiteral("ButtonDirection"))->click();
    child<QToolButton>(dialog, QStringLiteral("ButtonUp"))->click();
    EXPECT_EQ(listTexts(columns), (QStringList{"Контр. число"}));
    EXPECT_EQ(listTexts(sortFields), (QStringList{"Наименование (descending)", "Код (ascending)"}));

    sortFields->setCurrentRow(1);
    child<QToolButton>(dialog, QStringLiteral("ButtonRemove"))->click();
    // The removed "Код" returns ahead of "Контр. число", as in Columns, not at the end.
    EXPECT_EQ(listTexts(columns), (QStringList{"Код", "Контр. число"}));
    const std::vector<TSortDialog::SortField> chosen = dialog.sortFields();
    ASSERT_EQ(chosen.size(), 1U);
    // SortField::column is a position in Columns, as in the columns dialog: "Наименование" gives
    // 0, though its field number is 1.
    EXPECT_EQ(chosen[0].column, 0);
    EXPECT_TRUE(chosen[0].descending);

    child<QDialogButtonBox>(dialog, QStringLiteral("ButtonBox"))->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}
