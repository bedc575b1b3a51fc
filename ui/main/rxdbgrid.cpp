/*
 * Keeps a table view and a data source's current record in step, in both directions. A move made
 * in the view arrives in currentChanged, which sets the table's record number; a move of the table
 * arrives in dataSetEvent, which reloads the model where needed and lets followTable bring the
 * indicator and the current cell along. The flag m_following marks the moves followTable makes
 * itself, so that they are not sent back to the table. The rest sets up headers, delegate and
 * model in the order they depend on each other, derives the heights from the font and decides
 * which keys the base view may see.
 */
#include "ui/main/rxdbgrid.h"

#include "ui/faultpoint.h"
#include "ui/guard.h"
#include "data/datasource.h"
#include "data/ztable.h"
#include "ui/main/columnsdlg.h"
#include "ui/main/core/gridfind.h"
#include "ui/main/filterdlg.h"
#include "ui/main/finddlg.h"
#include "ui/main/griddelegate.h"
#include "ui/main/gridheader.h"
#include "ui/main/gridindicator.h"
#include "ui/main/gridmodel.h"
#include "ui/main/gridtextwidth.h"
#include "ui/main/sortdlg.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QKeyEvent>
#include <QPainter>
#include <QScopedValueRollback>

#include <algorithm>

namespace {

// Keys outside this list are not handed to QTableView by handleGridKey, so the view's own typing
// search and Ctrl+A do not come into play.
bool isNavigationKey(int key)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

} // namespace

// The model takes m_columns and m_filter in the initializer list; this works because the header
// declares both before m_model, so they are constructed first.
TRxDBGrid::TRxDBGrid(QWidget *parent)
    : QTableView(parent), m_model(std::make_unique<GridModel>(m_columns, &m_filter))
{
    m_titles = new GridHeader(this);
    m_titles->setObjectName(QStringLiteral("GridTitles"));
    setHorizontalHeader(m_titles);
    m_indicator = new GridIndicator(this);
    m_indicator->setObjectName(QStringLiteral("GridIndicator"));
    setVerticalHeader(m_indicator);
    m_delegate = new GridDelegate(this);
    setItemDelegate(m_delegate);
    setModel(m_model.get());
    // Built last of the parts because it takes references to the title row and the model, which
    // must exist by now.
    m_quickFilter = std::make_unique<QuickFilterController>(*this, m_columns, *m_model, *m_titles, m_filter);

    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab goes to the next control instead of the next cell; closeEditor keeps the same rule while
    // a cell is being edited.
    setTabKeyNavigation(false);
    setSortingEnabled(false);
    setShowGrid(false); // the delegate draws the lines, in silver
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    setCornerButtonEnabled(false);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Классификатор услуг"));

    // The current cell keeps the active highlight while another control has the focus.
    QPalette colours = palette();
    colours.setColor(QPalette::Inactive, QPalette::Highlight, colours.color(QPalette::Active, QPalette::Highlight));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     colours.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(colours);

    // QTableView has no accessor for its top-left button, so it is looked up as a direct child. If
    // none is found, no event filter is installed and the corner keeps its default look.
    m_corner = findChild<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly);
    if (m_corner)
        m_corner->installEventFilter(this);

    // The view lays out its headers in updateGeometries, so a new title height takes effect only
    // after it runs.
    connect(m_titles, &GridHeader::heightChanged, this, [this] { guarded([this] { updateGeometries(); }); });
    connect(m_titles, &GridHeader::filterCellClicked, this,
            guardedSlot(m_quickFilter.get(), &QuickFilterController::openList));

    updateRowHeight();
    // Header sections come from the model, which is why the widths are given after setModel.
    for (size_t logical = 0; logical < m_columns.size(); ++logical)
        m_titles->setColumnWidth(static_cast<int>(logical), m_columns[logical].width);
}

// The data source is not owned and is used here, so it must outlive the grid unless
// setDataSource(nullptr) was called before. The model is a member and dies before the QTableView
// base, so the view lets go of it first.
TRxDBGrid::~TRxDBGrid()
{
    if (m_dataSource)
        m_dataSource->removeObserver(this);
    setModel(nullptr);
}

void TRxDBGrid::setColumnVisible(int column, bool visible)
{
    if (column < 0 || column >= static_cast<int>(m_columns.size()))
        return;
    setColumnHidden(column, !visible);
}

// Setting the same source again changes nothing, so the selection and the quick-filter values
// survive it.
void TRxDBGrid::setDataSource(DataSource *source)
{
    if (m_dataSource == source)
        return;
    if (m_dataSource)
        m_dataSource->removeObserver(this);
    // The filter stays attached when the new source shows the same table; it is detached only for
    // another table or none.
    if (m_filter.table() && (!source || source->DataSet() != m_filter.table()))
        m_filter.attach(nullptr);
    m_selection.clear();
    // An open list reads its values by reference, so it is closed before the values are dropped.
    m_quickFilter->closeList();
    m_quickFilter->forgetValues();
    m_dataSource = source;
    if (m_dataSource)
        m_dataSource->addObserver(this);
    // The model must have the new source before followTable runs, because followTable asks the
    // model for the table.
    m_model->setDataSource(source);
    followTable();
}

void TRxDBGrid::dataSetEvent(DataEvent event)
{
    const ZTable *table = m_model->table();
    const int records = table ? table->recordCount() : 0;
    if (event == DataEvent::Closed || !table) {
        m_selection.clear();
        m_quickFilter->closeList();
        m_quickFilter->forgetValues();
    }
    // A plain record move needs no reload unless the row count differs: with 500 rows in the model
    // and 480 records in the table, even RecordMoved reloads. This precedes followTable, which
    // checks its row against the model's count.
    if (event != DataEvent::RecordMoved || records != m_model->rowCount())
        m_model->reload();
    followTable();
}

// Gives the wanted column if it is visible, else the first visible one in screen order. With
// screen order 3, 0, 1, 2 and columns 2 and 3 hidden, asking for 2 gives 0. If all are hidden, the
// column comes back unchanged.
int TRxDBGrid::shownColumn(int column) const
{
    if (column >= 0 && column < static_cast<int>(m_columns.size()) && !isColumnHidden(column))
        return column;
    for (int place = 0; place < m_titles->count(); ++place) {
        const int logical = m_titles->logicalIndex(place);
        if (!isColumnHidden(logical))
            return logical;
    }
    return column;
}

void TRxDBGrid::followTable()
{
    const ZTable *table = m_model->table();
    const int row = table ? table->recNo() : -1;
    m_indicator->setCurrentRow(row);
    // An invalid index stands for "no current cell": no table, no current record, or a record
    // number outside the model's rows.
    const QModelIndex target = row >= 0 && row < m_model->rowCount()
        ? m_model->index(row, shownColumn(m_currentColumn))
        : QModelIndex();
    // Ends the round trip: after a move made in the view, the table's notification finds the cell
    // already current.
    if (target == currentIndex())
        return;
    // Restored on every way out, even by an exception; a flag left set would stop the grid from
    // moving the table.
    const QScopedValueRollback following(m_following, true);
    if (target.isValid()) {
        selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
        scrollTo(target);
    } else {
        selectionModel()->clear();
    }
}

void TRxDBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // Remembered for followTable's moves too, so when a hidden column is replaced by a visible
    // one, that one becomes the column to stay in.
    if (current.isValid())
        m_currentColumn = current.column();
    if (m_following || !current.isValid())
        return;
    // The table's notification brings the indicator, and everything else bound to it, along.
    guarded([&] {
        // Comparing the rows first keeps a sideways move within a record from setting the record
        // number again.
        ZTable *table = m_model->table();
        if (table && current.row() != table->recNo())
            table->setRecNo(current.row());
    });
}

// The result set here replaces whatever QTableView::keyPressEvent left in the event, so an arrow
// key at the edge of the grid does not travel on to the parent.
void TRxDBGrid::keyPressEvent(QKeyEvent *event)
{
    // After an error the key counts as used: it goes no further.
    event->setAccepted(guarded(
        [&] {
            faultpoint::here("grid key");
            return handleGridKey(event) || handleCommandKey(event);
        },
        true));
}

bool TRxDBGrid::handleGridKey(QKeyEvent *event)
{
    // Keys on the numeric pad carry an extra modifier; without removing it, the pad's Enter would
    // fail the NoModifier test below.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F2:
        if (modifiers != Qt::NoModifier)
            return false;
        if (currentIndex().isValid())
            edit(currentIndex());
        return true;
    case Qt::Key_Insert:
        // Nothing can be inserted; Ctrl+Insert stays free for the commands.
        return modifiers == Qt::NoModifier;
    case Qt::Key_Delete:
        // Nothing can be deleted, and nobody is asked.
        return modifiers == Qt::ControlModifier;
    case Qt::Key_Menu:
    case Qt::Key_F10:
        // The menu key must come alone and F10 with Shift; plain F10 returns false and stays
        // available to the commands and the parent.
        if (modifiers != (key == Qt::Key_Menu ? Qt::NoModifier : Qt::ShiftModifier))
            return false;
        showContextMenu(currentIndex().isValid() ? visualRect(currentIndex()).center() : QPoint(0, 0));
        return true;
    default:
        break;
    }
    // Ctrl and Shift are let through to the view, so Ctrl+Home still works, while combinations
    // with Alt or Meta are left to others.
    if (!isNavigationKey(key) || (modifiers & (Qt::AltModifier | Qt::MetaModifier)))
        return false;
    // Moving past the last row appends nothing: the view stays where it is.
    QTableView::keyPressEvent(event);
    return true;
}

// The configurable strokes are asked first, so one that uses the copy key takes precedence over
// copying. A matched key counts as used even if runCommand does nothing because an option forbids
// the command.
bool TRxDBGrid::handleCommandKey(QKeyEvent *event)
{
    const TRxDBGridKeyStroke *keyStroke = findKeyStroke(m_keyStrokes, *event);
    if (!keyStroke) {
        // Not one of the table's commands, but the grid's own.
        if (!isCopyKey(*event))
            return false;
        copyCurrentCell();
        return true;
    }
    runCommand(keyStroke->Command);
    return true;
}

TOptionsRx TRxDBGrid::OptionsRx() const
{
    TOptionsRx options = m_optionsRx;
    options.setFlag(rdgFilter, m_quickFilter->lineShown());
    return options;
}

// Splits the flags between two owners: 0x9 (rdgAllowColumnsForm with rdgFilter) stores 0x1 here
// and asks the controller to show its line; OptionsRx() puts 0x8 back while the line is shown.
void TRxDBGrid::setOptionsRx(TOptionsRx options)
{
    m_optionsRx = options;
    m_optionsRx.setFlag(rdgFilter, false);
    m_quickFilter->setLineShown(options.testFlag(rdgFilter));
}

void TRxDBGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    guarded([&] {
        // Tab never moves between cells: from the editor, as from the grid, it leaves the grid.
        if (hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem) {
            // NoHint closes the editor without opening one in a neighbouring cell; only then does
            // the focus move on.
            QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
            focusNextPrevChild(hint == QAbstractItemDelegate::EditNextItem);
            return;
        }
        QTableView::closeEditor(editor, hint);
    });
}

void TRxDBGrid::updateRowHeight()
{
    m_rowHeight = QFontMetrics(font()).height() + gridRowExtra;
    // The style's minimum section size could exceed the row height of a small font, so it is
    // lowered before the default size is set.
    m_indicator->setMinimumSectionSize(1);
    m_indicator->setDefaultSectionSize(m_rowHeight);
    m_titles->setLineHeight(m_rowHeight);
    // Never shown: it only measures how high a drop-down is in the grid's font.
    QComboBox dropDown;
    dropDown.setFont(font());
    m_titles->setFilterLineHeight(dropDown.sizeHint().height());
}

void TRxDBGrid::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        guarded([this] { updateRowHeight(); });
}

void TRxDBGrid::updateCurrentCell()
{
    if (currentIndex().isValid())
        viewport()->update(visualRect(currentIndex()));
}

void TRxDBGrid::focusInEvent(QFocusEvent *event)
{
    guarded([&] {
        QTableView::focusInEvent(event);
        updateCurrentCell();
    });
}

void TRxDBGrid::focusOutEvent(QFocusEvent *event)
{
    guarded([&] {
        QTableView::focusOutEvent(event);
        updateCurrentCell();
    });
}

bool TRxDBGrid::eventFilter(QObject *watched, QEvent *event)
{
    // The top-left cell belongs to the title row and the indicator column: button face, no menu.
    if (watched == m_corner && event->type() == QEvent::Paint) {
        // Returning true afterwards keeps the button from painting itself over this. The lines run
        // along the right and bottom edges only.
        guarded([this] {
            QPainter painter(m_corner);
            const QRect rect = m_corner->rect();
            painter.fillRect(rect, palette().brush(QPalette::Button));
            painter.setPen(gridLineColour);
            painter.drawLine(rect.topRight(), rect.bottomRight());
            painter.drawLine(rect.bottomLeft(), rect.bottomRight());
        });
        return true;
    }
    return QTableView::eventFilter(watched, event);
}
