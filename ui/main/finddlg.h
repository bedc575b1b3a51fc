#pragma once

#include "ui/main/columnsdlg.h"
#include "ui/main/core/gridfind.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace Ui {
class TFindDialog;
}

// "Find data": a text, a column, case and partial-key options and a direction. "Find more"
// hands the request to the step and leaves the dialog open; "&Close" or Escape closes it.
class TFindDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFindDialog)

public:
    using Step = std::function<void(const FindRequest &)>;

    // columns: every column, hidden ones too, in the grid's order; currentColumn is the place
    // of the current cell's column among them.
    TFindDialog(std::span<const GridDialogColumn> columns, int currentColumn, bool tableOpen, Step step,
                QWidget *parent = nullptr);
    ~TFindDialog() override;

    // "Find more" is enabled only while the table is open.
    void setTableOpen(bool open);
    [[nodiscard]] FindRequest request() const;

private:
    void findMore();

    const std::unique_ptr<Ui::TFindDialog> m_ui;
    std::vector<int> m_fields; // by the combo's entries
    Step m_step;
};
