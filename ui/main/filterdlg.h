#pragma once

#include "ui/main/columnsdlg.h"
#include "ui/main/core/filtercondition.h"

#include <QDialog>

#include <array>
#include <memory>
#include <span>
#include <vector>

class QComboBox;
class QLineEdit;

namespace Ui {
class TFilterDialog;
}

// "Filter conditions": nine rows of field, operation, operand and the connector to the row
// below. "Apply" accepts, "Cancel" rejects, "Clear filter" resets every row and stays open.
class TFilterDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFilterDialog)

public:
    static constexpr int RowCount = 9;

    // columns: the grid's columns in its order, of which the visible ones can be chosen;
    // rows: the last applied rows, shown from the top.
    TFilterDialog(std::span<const GridDialogColumn> columns, std::span<const FilterRow> rows,
                  QWidget *parent = nullptr);
    ~TFilterDialog() override;

    // The nine rows as they stand, fields as indices into the table's fields.
    [[nodiscard]] std::vector<FilterRow> rows() const;

private:
    struct RowControls
    {
        QComboBox *field = nullptr;
        QComboBox *operation = nullptr;
        QLineEdit *operand = nullptr;
        QComboBox *connector = nullptr; // none on the last row
    };

    void setRow(const RowControls &row, const FilterRow &value);
    void operationChanged(const RowControls &row);
    void operandChanged(const RowControls &row);
    void clearFilter();

    const std::unique_ptr<Ui::TFilterDialog> m_ui;
    std::array<RowControls, RowCount> m_rows;
};
