#pragma once

#include "ui/main/columnsdlg.h"

#include <QDialog>

#include <memory>
#include <span>
#include <vector>

class QListWidgetItem;

namespace Ui {
class TSortDialog;
}

// "Sort on field": the columns move into a list of sort fields, which can be ordered and each
// one's direction toggled. The grid cannot sort its table, so the choice is only shown.
class TSortDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TSortDialog)

public:
    explicit TSortDialog(std::span<const GridDialogColumn> columns, QWidget *parent = nullptr);
    ~TSortDialog() override;

    struct SortField
    {
        int column = -1; // index into the columns the dialog was given
        bool descending = false;
    };
    [[nodiscard]] std::vector<SortField> sortFields() const;

private:
    void addSelected();
    void removeSelected();
    void moveSelected(int step);
    void toggleDirection();
    void showDirection(QListWidgetItem *item) const;

    const std::unique_ptr<Ui::TSortDialog> m_ui;
    std::vector<QString> m_titles;
};
