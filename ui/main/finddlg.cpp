/*
 * Turns the dialog's controls into a FindRequest and passes it to the caller's step on each "Find
 * more". The combo box and m_fields are filled together, so an entry's index leads to its table
 * field.
 */
#include "ui/main/finddlg.h"

#include "ui/faultpoint.h"
#include "ui/guard.h"

#include "ui_finddlg.h"

TFindDialog::TFindDialog(std::span<const GridDialogColumn> columns, int currentColumn, bool tableOpen, Step step,
                         QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TFindDialog>())
    , m_step(std::move(step))
{
    m_ui->setupUi(this);
    for (const GridDialogColumn &column : columns) {
        m_ui->ComboBoxField->addItem(column.title);
        m_fields.push_back(column.field);
    }
    // A place outside the list leaves the combo box on the entry it already shows.
    if (currentColumn >= 0 && currentColumn < m_ui->ComboBoxField->count())
        m_ui->ComboBoxField->setCurrentIndex(currentColumn);
    setTableOpen(tableOpen);

    connect(m_ui->ButtonFindMore, &QPushButton::clicked, this, guardedSlot(this, &TFindDialog::findMore));
    connect(m_ui->ButtonClose, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here, where Ui::TFindDialog is complete and can be deleted.
TFindDialog::~TFindDialog() = default;

void TFindDialog::setTableOpen(bool open)
{
    m_ui->ButtonFindMore->setEnabled(open);
}

FindRequest TFindDialog::request() const
{
    FindRequest request;
    const int entry = m_ui->ComboBoxField->currentIndex();
    // With no columns there is no current entry, and field -1 makes findMore() do nothing.
    request.field = entry >= 0 ? m_fields[static_cast<std::size_t>(entry)] : -1;
    request.text = m_ui->EditText->text().toStdString();
    request.caseSensitive = m_ui->CheckBoxCaseSensitive->isChecked();
    request.partialKey = m_ui->CheckBoxPartialKey->isChecked();
    // If neither button is checked, the direction stays at FindRequest's default.
    if (m_ui->RadioButtonForward->isChecked())
        request.direction = FindDirection::Forward;
    else if (m_ui->RadioButtonBackward->isChecked())
        request.direction = FindDirection::Backward;
    return request;
}

void TFindDialog::findMore()
{
    faultpoint::here("find dialog");
    const FindRequest find = request();
    if (find.field >= 0 && m_step)
        m_step(find);
}
