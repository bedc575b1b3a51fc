#pragma once

#include <QAbstractListModel>
#include <QFrame>

#include <string_view>
#include <vector>

class QListView;

// A column's quick-filter values as a list: the empty value first, then the texts, each turned
// into a QString only when a view asks for it, so a million values cost nothing up front.
class QuickFilterListModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    // The values are read, not copied: they must outlive the model.
    QuickFilterListModel(const std::vector<std::string_view> &values, QString emptyValue, bool emptyItalic,
                         QObject *parent = nullptr);
    QuickFilterListModel(std::vector<std::string_view> &&, QString, bool, QObject * = nullptr) = delete;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    const std::vector<std::string_view> &m_values;
    QString m_emptyValue;
    bool m_emptyItalic = true;
};

// The drop-down list under a filter cell. It opens on the current choice and closes as soon as
// the selection changes, telling which row was chosen (0: the empty value); a click on the
// current row, Escape or a click elsewhere closes it with nothing chosen.
class QuickFilterList final : public QFrame
{
    Q_OBJECT

public:
    // currentRow: 0 for the empty value, else 1 + the value's place.
    // The values are read, not copied: they must outlive the list.
    QuickFilterList(const std::vector<std::string_view> &values, const QString &emptyValue, bool emptyItalic,
                    int currentRow, QWidget *parent = nullptr);

    // Opens under the cell (global coordinates) with this many rows, the cell's width.
    void popup(const QRect &cell, int visibleRows);
    [[nodiscard]] QListView *view() const { return m_view; }

signals:
    void chosen(int row);

private:
    QListView *m_view = nullptr;
    QuickFilterListModel *m_model = nullptr;
};
