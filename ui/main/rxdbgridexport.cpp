/*
 * Turns the grid's visible columns and records into clipboard contents or a file. exportColumns
 * decides what is taken, and canExport guards the entry points and sets whether the menu's
 * commands are enabled. Copying builds text and HTML completely before it touches the clipboard;
 * saving asks for a path, checks it and the number of records, and may start over with CSV. The
 * context menu only connects its actions to the public copy and save methods.
 */
#include "ui/main/rxdbgrid.h"

#include "data/platform.h"
#include "data/ztable.h"
#include "ui/faultpoint.h"
#include "ui/guard.h"
#include "ui/main/core/recordexport.h"
#include "ui/main/gridheader.h"
#include "ui/main/gridmodel.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

// The grid's copying and saving: Ctrl+C and the context menu.

namespace {

// The hourglass over every control while the records are taken, put back on every way out.
class WaitCursor
{
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// The length is passed along because a string_view need not end in a null character.
QString utf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Gives UTF-8 on Windows and the system's file name encoding elsewhere; the result serves both the
// comparison with the database's location and the writing.
std::string pathBytes(const QString &path)
{
#ifdef Q_OS_WIN
    return path.toStdString();
#else
    return QFile::encodeName(path).toStdString();
#endif
}

const QString workbookFilter = QStringLiteral("Книга Excel (*.xlsx)");
const QString csvFilter = QStringLiteral("CSV, разделитель «;» (*.csv)");

} // namespace

std::vector<ExportColumn> TRxDBGrid::exportColumns() const
{
    std::vector<ExportColumn> columns;
    for (int place = 0; place < m_titles->count(); ++place) {
        const int logical = m_titles->logicalIndex(place);
        const int field = m_model->fieldOf(logical);
        // A column with no field behind it has nothing to export, even when it is visible.
        if (isColumnHidden(logical) || field < 0)
            continue;
        columns.push_back({field, m_columns[static_cast<size_t>(logical)].title.toStdString()});
    }
    return columns;
}

bool TRxDBGrid::canExport() const
{
    return m_model->table() && !exportColumns().empty();
}

void TRxDBGrid::copyCurrentCell()
{
    if (!canExport() || !currentIndex().isValid())
        return;
    // Takes the cell's display text, as the model gives it to the view.
    QGuiApplication::clipboard()->setText(currentIndex().data().toString());
}

void TRxDBGrid::copyCurrentRecord()
{
    copyRecords(false);
}

void TRxDBGrid::copyShownRecords()
{
    copyRecords(true);
}

void TRxDBGrid::copyRecords(bool shown)
{
    const ZTable *table = m_model->table();
    if (!table || !canExport())
        return;
    const std::vector<ExportColumn> columns = exportColumns();
    const ExportRange range = shown ? shownRecords(*table) : currentRecord(*table);
    // Copying the current record needs one, but copying the shown records goes on even when none
    // are shown.
    if (!shown && range.count == 0)
        return;
    const WaitCursor waiting;
    try {
        // A large copy is made in pieces side by side, each turned into UTF-16 on its own thread.
        constexpr int recordsPerPiece = 50000;
        // At most 8 pieces, no more than the hardware's threads, and at least 1, since
        // hardware_concurrency() may return 0. The records set the upper bound: 120000 of them on
        // 12 threads give min(12, 8) = 8, limited to 120000 / 50000 + 1 = 3.
        const std::size_t pieces = std::clamp<std::size_t>(
            std::min<std::size_t>(std::thread::hardware_concurrency(), 8), 1,
            static_cast<std::size_t>(range.count / recordsPerPiece) + 1);
        const auto whole = [&](ExportKind kind) {
            // Sized in advance so that each thread writes only its own element and no lock is
            // needed.
            std::vector<QString> parts(pieces);
            exportInPieces(kind, *table, columns, range, pieces,
                           [&parts](std::size_t place, std::string &&piece) { parts[place] = utf8(piece); });
            // A single piece is handed over as it is, without a second buffer of the same size.
            if (parts.size() == 1)
                return std::move(parts.front());
            qsizetype length = 0;
            for (const QString &part : parts)
                length += part.size();
            QString text;
            // The exact length is reserved so that appending never reallocates; each part is freed
            // right after it is appended, which keeps the peak memory down.
            text.reserve(length);
            for (QString &part : parts) {
                text += part;
                part = QString();
            }
            return text;
        };
        // Owned here until both forms are ready, so a failure on the way frees it and leaves the
        // clipboard's old contents. After release() the clipboard owns it.
        auto data = std::make_unique<QMimeData>();
        data->setText(whole(ExportKind::Text));
        faultpoint::here("copy records"); // the text made, the HTML not yet: the clipboard holds neither
        data->setHtml(whole(ExportKind::Html));
        QGuiApplication::clipboard()->setMimeData(data.release());
    } catch (const std::bad_alloc &) {
        throw ExportError("Не хватает памяти, чтобы скопировать " + std::to_string(range.count)
                          + " записей; сохраните их в файл.");
    }
}

void TRxDBGrid::saveShownRecords()
{
    if (!canExport())
        return;
    saveRecordsAs(false, QString());
}

// Called with csv false at first, and again by itself with csv true and a suggested name when the
// records do not fit into a workbook.
void TRxDBGrid::saveRecordsAs(bool csv, const QString &suggestion)
{
    QFileDialog dialog(this, QStringLiteral("Сохранить показанные записи"));
    dialog.setObjectName(QStringLiteral("SaveRecordsDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({workbookFilter, csvFilter});
    dialog.selectNameFilter(csv ? csvFilter : workbookFilter);
    dialog.setDefaultSuffix(csv ? QStringLiteral("csv") : QStringLiteral("xlsx"));
    // Keeps the suffix added to a bare name in step with the file type picked in the dialog.
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString &filter) {
        guarded([&] { dialog.setDefaultSuffix(filter == csvFilter ? QStringLiteral("csv") : QStringLiteral("xlsx")); });
    });
    if (!suggestion.isEmpty())
        dialog.selectFile(suggestion);
    if (runDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    QString path = dialog.selectedFiles().constFirst();
    const QString suffix = QFileInfo(path).suffix().toLower();
    // A known suffix wins over the chosen file type: "list.csv" is saved as CSV even under the
    // workbook type. Any other suffix, as in "list.txt", leaves the decision to the type.
    const bool asCsv = suffix == QLatin1String("csv")
        || (suffix != QLatin1String("xlsx") && dialog.selectedNameFilter() == csvFilter);

    // Asked for only now, because the table may have closed while the dialog was open.
    const ZTable *table = m_model->table();
    if (!table || !canExport())
        return;
    const std::vector<ExportColumn> columns = exportColumns();
    const ExportRange range = shownRecords(*table);
    const std::string target = pathBytes(path);

    // Saving over the open database would destroy it, so this test comes before anything is
    // written.
    if (sameFile(target, platform::databaseLocation())) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Сохранение записей"),
                        QStringLiteral("Файл «%1» — открытый классификатор. Выберите другой файл.").arg(path),
                        QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        runDialog(box);
        return;
    }
    // Only a workbook is limited; exactly the limit still fits, and one record more brings the
    // question.
    if (!asCsv && range.count > m_workbookRecordLimit) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Сохранение записей"),
                        QStringLiteral("Показано записей: %1, а лист книги вмещает не более %2. "
                                       "Сохранить их в файл CSV?")
                            .arg(range.count)
                            .arg(m_workbookRecordLimit),
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setTextFormat(Qt::PlainText);
        if (runDialog(box) != QMessageBox::Yes)
            return;
        const QFileInfo chosen(path);
        // Suggests the same folder and name with the other suffix: "list.old.xlsx" becomes
        // "list.old.csv", since completeBaseName cuts only the last suffix. The second call
        // repeats every check on the new path.
        saveRecordsAs(true, chosen.dir().filePath(chosen.completeBaseName() + QStringLiteral(".csv")));
        return;
    }
    // Set only after the last question, so the dialogs are not shown under an hourglass.
    const WaitCursor waiting;
    saveRecords(*table, columns, range, asCsv ? ExportFormat::Csv : ExportFormat::Workbook, target,
                platform::databaseLocation());
}

void TRxDBGrid::contextMenuEvent(QContextMenuEvent *event)
{
    guarded([&] {
        QPoint position = event->pos();
        if (event->reason() == QContextMenuEvent::Mouse) {
            // As in a spreadsheet, the cell under the pointer becomes current first.
            const QModelIndex cell = indexAt(position);
            // A click beside the cells leaves the current cell as it is, and the menu still opens
            // at the pointer.
            if (cell.isValid() && cell != currentIndex())
                setCurrentIndex(cell);
        } else if (currentIndex().isValid()) {
            // Opened from the keyboard, the menu goes to the middle of the current cell; without
            // one, the event's own position is used.
            position = visualRect(currentIndex()).center();
        }
        showContextMenu(position);
    });
    // Outside the guarded part, so the event is accepted whether or not the menu could be shown.
    event->accept();
}

// Whether the actions are enabled is settled once, before the menu opens; the commands test
// canExport() again when they run.
void TRxDBGrid::showContextMenu(const QPoint &position)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("GridMenu"));
    const bool enabled = canExport();
    const auto add = [&](const char *name, const QString &text, void (TRxDBGrid::*command)()) {
        QAction *action = menu.addAction(text);
        action->setObjectName(QLatin1String(name));
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, guardedSlot(this, command));
        return action;
    };
    QAction *copy = add("CopyCell", QStringLiteral("Копировать"), &TRxDBGrid::copyCurrentCell);
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    // The shortcut is there to be seen in the menu; the narrow context keeps it from competing
    // with handleCommandKey, which handles the key in the grid.
    copy->setShortcutContext(Qt::WidgetShortcut);
    add("CopyRecord", QStringLiteral("Копировать запись"), &TRxDBGrid::copyCurrentRecord);
    add("CopyShownRecords", QStringLiteral("Копировать показанные записи"), &TRxDBGrid::copyShownRecords);
    menu.addSeparator();
    add("SaveShownRecords", QStringLiteral("Сохранить показанные записи…"), &TRxDBGrid::saveShownRecords);

    // Positions arrive in viewport coordinates, while a menu opens at a point on the screen.
    const QPoint global = viewport()->mapToGlobal(position);
    if (m_menuRunner)
        m_menuRunner(menu, global);
    else
        menu.exec(global);
}
