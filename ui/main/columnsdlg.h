#pragma once

#include <QDialog>
#include <QString>

#include <memory>
#include <span>
#include <vector>

class QListWidget;

// Moves the list's current entry one place up (-1) or down (+1), keeping it current.
void moveCurrentListRow(QListWidget *list, int step);

namespace Ui {
class TColumnsDialog;
}

// A grid column as the grid's dialogs see it, in the grid's current order.
struct GridDialogColumn
{
    QString title;
    int field = -1; // the bound field's index in the table
    bool visible = true;
};

// "Grid columns": every column's title in the grid's order with a check for its visibility.
// The selected entry moves up or down with its check; every column may be unchecked.
class TColumnsDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TColumnsDialog)

public:
    explicit TColumnsDialog(std::span<const GridDialogColumn> columns, QWidget *parent = nullptr);
    ~TColumnsDialog() override;

    struct Place
    {
        int column = -1; // index into the columns the dialog was given
        bool visible = true;
    };
    // The list as it stands, from the first place to the last.
    [[nodiscard]] std::vector<Place> places() const;

private:
    void moveSelected(int step);

    const std::unique_ptr<Ui::TColumnsDialog> m_ui;
};
