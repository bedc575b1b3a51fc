#pragma once

#include "data/dataset.h"

#include <QWidget>

#include <array>

class DataSource;
class QToolButton;
class ZTable;

// Four buttons in one row that move a data source's table to its first, previous, next and
// last record. They never take the focus and are enabled only where a move can go.
class TDBNavigator : public QWidget, public DataSetObserver
{
    Q_OBJECT

public:
    enum Button : int { First = 0, Prior = 1, Next = 2, Last = 3 };

    explicit TDBNavigator(QWidget *parent = nullptr);
    ~TDBNavigator() override;

    void setDataSource(DataSource *source);
    [[nodiscard]] DataSource *dataSource() const { return m_dataSource; }

    [[nodiscard]] QToolButton *button(Button which) const { return m_buttons[static_cast<size_t>(which)]; }

    void dataSetEvent(DataEvent event) override;

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] ZTable *table() const;
    void move(Button which);
    void updateButtons();
    void layoutButtons();

    std::array<QToolButton *, 4> m_buttons{};
    DataSource *m_dataSource = nullptr;
};
