#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>
#include <string>
#include <vector>

// The classifier grid's columns, by their place in the column list (the model's column).
enum GridColumnId : int {
    GridColumnCode = 0,
    GridColumnContr = 1,
    GridColumnName = 2,
    GridColumnCount = 3,
};

// One column of the grid: what it shows and how. Its width, place and visibility are the title
// row's (GridHeader), which a drag changes first; the column gives only the width it starts with.
struct GridColumn
{
    std::string fieldName; // the bound field, found by name when the table opens
    QString title;
    int width = 64; // the width it starts with
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    QFont font;
    std::optional<QColor> color; // none: the palette's window-text colour
    QFont titleFont;
    std::optional<QColor> titleColor; // none: the palette's window-text colour

    // The quick-filter line: the text that stands for no choice, drawn in italics when
    // filterEmptyItalic; the value list's rows (0: its default of 8). The choice itself is the
    // grid's filtering's (GridFilter), by the bound field.
    QString filterEmptyValue = QStringLiteral("(Нет)");
    bool filterEmptyItalic = true;
    int filterDropDownRows = 0;
};

// What the title row asks the model for, beside the title itself.
enum GridHeaderRole : int {
    GridFilterTextRole = Qt::UserRole + 1, // the filter cell's text: the choice or the empty value
    GridFilterItalicRole,                  // whether that text is drawn in italics
};

// A value list shows this many rows when its column gives none.
inline constexpr int gridFilterDefaultRows = 8;

// Text inside a cell or title keeps this distance from the cell's left and right edges.
inline constexpr int gridCellPadding = 2;
// A data row is one line of the grid's own font plus this many pixels.
inline constexpr int gridRowExtra = 5;

[[nodiscard]] inline QFont gridColumnFont(const QString &family, bool bold, bool italic)
{
    QFont font(family);
    font.setPixelSize(15);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

// The columns as the grid starts with them, from left to right, every one shown.
[[nodiscard]] inline std::vector<GridColumn> defaultGridColumns()
{
    const QColor black(Qt::black);
    const QFont titleFont = gridColumnFont(QStringLiteral("Arial"), true, false);
    std::vector<GridColumn> columns(GridColumnCount);

    GridColumn &code = columns[GridColumnCode];
    code.fieldName = "CODE";
    code.title = QStringLiteral("Код");
    code.width = 100;
    code.alignment = Qt::AlignCenter;
    code.font = gridColumnFont(QStringLiteral("Arial"), true, false);
    code.color = black;
    code.titleFont = titleFont;
    code.titleColor = black;

    GridColumn &contr = columns[GridColumnContr];
    contr.fieldName = "CONTR";
    contr.title = QStringLiteral("Контр. число");
    contr.width = 110;
    contr.alignment = Qt::AlignCenter;
    contr.font = gridColumnFont(QStringLiteral("Arial Narrow"), true, true);
    contr.titleFont = titleFont;

    GridColumn &name = columns[GridColumnName];
    name.fieldName = "NAME";
    name.title = QStringLiteral("Наименование");
    name.width = 510;
    name.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    name.font = gridColumnFont(QStringLiteral("Arial"), false, false);
    name.color = black;
    name.titleFont = titleFont;
    name.titleColor = black;
    return columns;
}
