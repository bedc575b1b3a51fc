/*
 * Fills nine rows of controls from the given filter rows and reads them back as the same kind of
 * rows. The two change handlers keep a row consistent while it is edited: an operation without an
 * operand empties and disables the operand, and an emptied operand resets the field. Code that
 * fills a row sets off the same handlers, which is why setRow() works in a fixed order: operation,
 * operand, field.
 */
#include "ui/main/filterdlg.h"

#include "ui/guard.h"

#include "ui_filterdlg.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

// addItem() and findData() use this role by default, so it can't be changed here alone.
constexpr int FieldRole = Qt::UserRole;

// A text that names no known operation counts as taking an operand.
bool takesOperand(const QComboBox *operation)
{
    const std::optional<FilterOperation> op = filterOperationFromText(operation->currentText().toStdString());
    return !op || filterOperationTakesOperand(*op);
}

} // namespace

TFilterDialog::TFilterDialog(std::span<const GridDialogColumn> columns, std::span<const FilterRow> rows,
                             QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TFilterDialog>())
{
    m_ui->setupUi(this);
    m_rows = {{
        {m_ui->ComboBoxField1, m_ui->ComboBoxOperation1, m_ui->EditOperand1, m_ui->ComboBoxConnector1},
        {m_ui->ComboBoxField2, m_ui->ComboBoxOperation2, m_ui->EditOperand2, m_ui->ComboBoxConnector2},
        {m_ui->ComboBoxField3, m_ui->ComboBoxOperation3, m_ui->EditOperand3, m_ui->ComboBoxConnector3},
        {m_ui->ComboBoxField4, m_ui->ComboBoxOperation4, m_ui->EditOperand4, m_ui->ComboBoxConnector4},
        {m_ui->ComboBoxField5, m_ui->ComboBoxOperation5, m_ui->EditOperand5, m_ui->ComboBoxConnector5},
        {m_ui->ComboBoxField6, m_ui->ComboBoxOperation6, m_ui->EditOperand6, m_ui->ComboBoxConnector6},
        {m_ui->ComboBoxField7, m_ui->ComboBoxOperation7, m_ui->EditOperand7, m_ui->ComboBoxConnector7},
        {m_ui->ComboBoxField8, m_ui->ComboBoxOperation8, m_ui->EditOperand8, m_ui->ComboBoxConnector8},
        {m_ui->ComboBoxField9, m_ui->ComboBoxOperation9, m_ui->EditOperand9, nullptr},
    }};

    for (const RowControls &row : m_rows) {
        // Entry 0 is the blank one and stands for no field; the handlers and setRow() rely on its
        // place.
        row.field->addItem(QString(), -1);
        for (const GridDialogColumn &column : columns)
            if (column.visible)
                row.field->addItem(column.title, column.field);
        for (std::string_view text : filterOperationTexts)
            row.operation->addItem(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        // The row is captured by value, as a copy of its four pointers, so the handlers don't
        // depend on the array or the loop variable.
        connect(row.operation, &QComboBox::currentIndexChanged, this, [this, row] { guarded([&] { operationChanged(row); }); });
        connect(row.operand, &QLineEdit::textChanged, this, [this, row] { guarded([&] { operandChanged(row); }); });
    }
    // Rows that were not given start from a default FilterRow, and given rows beyond the ninth are
    // ignored.
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        setRow(m_rows[i], i < rows.size() ? rows[i] : FilterRow{});

    connect(m_ui->ButtonClearFilter, &QPushButton::clicked, this, guardedSlot(this, &TFilterDialog::clearFilter));
    connect(m_ui->ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->ButtonApply, &QPushButton::clicked, this, &QDialog::accept);
}

// Defined here because the unique_ptr needs the complete Ui::TFilterDialog to delete it.
TFilterDialog::~TFilterDialog() = default;

void TFilterDialog::setRow(const RowControls &row, const FilterRow &value)
{
    const int operation = row.operation->findText(QString::fromStdString(value.operation));
    // An operation text that is not in the list falls back to the first entry.
    row.operation->setCurrentIndex(operation >= 0 ? operation : 0);
    row.operand->setText(takesOperand(row.operation) ? QString::fromStdString(value.operand) : QString());
    // The field last: setting the operand may clear it.
    const int field = row.field->findData(value.field);
    // A field whose column is hidden or gone has no entry, so the row shows the blank one.
    row.field->setCurrentIndex(field >= 0 ? field : 0);
    if (row.connector)
        row.connector->setCurrentIndex(value.connector == FilterConnector::Or ? 1 : 0);
}

void TFilterDialog::operationChanged(const RowControls &row)
{
    // The combo box already holds the new operation, so operandChanged(), set off by clear(),
    // judges the row by it.
    const bool operand = takesOperand(row.operation);
    if (!operand)
        row.operand->clear();
    row.operand->setEnabled(operand);
}

// A row whose operand is emptied loses its field, unless its operation takes no operand:
// choosing " IS NULL " empties the operand and must keep the field it tests.
void TFilterDialog::operandChanged(const RowControls &row)
{
    if (row.operand->text().isEmpty() && takesOperand(row.operation))
        row.field->setCurrentIndex(0);
}

void TFilterDialog::clearFilter()
{
    for (const RowControls &row : m_rows)
        setRow(row, FilterRow{});
}

// Blank rows are returned too, with field -1, so a row's place in the result is its place in the
// dialog.
std::vector<FilterRow> TFilterDialog::rows() const
{
    std::vector<FilterRow> result;
    for (const RowControls &row : m_rows) {
        FilterRow value;
        value.field = row.field->currentData(FieldRole).toInt();
        value.operation = row.operation->currentText().toStdString();
        value.operand = row.operand->text().toStdString();
        // Entry 1 means Or, as in setRow(). Otherwise the connector keeps FilterRow's default, as
        // it does on the last row.
        if (row.connector && row.connector->currentIndex() == 1)
            value.connector = FilterConnector::Or;
        result.push_back(std::move(value));
    }
    return result;
}
