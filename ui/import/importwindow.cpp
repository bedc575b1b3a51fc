/*
 * Drives the import window: a file or the clipboard is read on a worker thread into a preview, and
 * the preview is then written as a classifier or, if it is an amendment, applied to the one
 * already there. Each step goes through run(), which makes its task current, and its end comes
 * back to readingEnded, writingEnded or applyingEnded. m_reading and m_amendment are never set
 * together, and m_written tells whether the viewer can be offered. The buttons follow from these
 * members through updateControls, which has to run after they change.
 */
#include "ui/import/importwindow.h"

#include "data/platform.h"
#include "import/importpipeline.h"
#include "import/importwrite.h"
#include "ui/guard.h"
#include "ui/import/entrytablemodel.h"
#include "ui/import/importtask.h"
#include "ui/import/problemlistmodel.h"
#include "ui/import/writepolicy.h"
#include "ui/main/gridcolumns.h"

#include "ui_importwindow.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QShowEvent>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <sstream>
#include <utility>

namespace {

// The progress bar follows the working thread this often.
constexpr int progressIntervalMs = 100;

// What «Открыть…» lists: every form's usual names, saved web pages with their one-file form.
const QString openFilter = QStringLiteral("Классификатор (*.txt *.csv *.tsv *.sql *.html *.htm *.mht *.mhtml);;Все файлы (*)");

// What «Файл:» shows, and the messages name, for a text pasted from the clipboard.
const QString clipboardName = QStringLiteral("Буфер обмена");

// The order has to match the items of ComboEncoding: the combo's index is used as an index here,
// and the other way round.
const std::vector<TextEncoding> encodings{TextEncoding::Utf8, TextEncoding::Windows1251, TextEncoding::Cp866,
                                          TextEncoding::Koi8R};

QString formText(SourceForm form)
{
    switch (form) {
    case SourceForm::PublishedText:
        return QStringLiteral("опубликованный текст");
    case SourceForm::Delimited:
        return QStringLiteral("поля с разделителями");
    case SourceForm::Sql:
        return QStringLiteral("команды SQL");
    case SourceForm::Page:
        return QStringLiteral("веб-страница");
    }
    return {};
}

QString number(std::size_t n)
{
    // Uses the Russian locale whatever the system's, so that a count reads like the sentence
    // around it.
    return QLocale(QLocale::Russian).toString(static_cast<qulonglong>(n));
}

QString quoted(const QString &text)
{
    return u'«' + text + u'»';
}

bool askWithBox(QWidget *parent, const QString &caption, const QString &text)
{
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton, parent);
    // The text names files, whose names are text and never markup.
    box.setTextFormat(Qt::PlainText);
    QPushButton *replace = box.addButton(QStringLiteral("Заменить"), QMessageBox::YesRole);
    QPushButton *keep = box.addButton(QStringLiteral("Не заменять"), QMessageBox::NoRole);
    // Enter on the fresh box and Escape both lead to keeping the old classifier; true comes back
    // only when «Заменить» was clicked.
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    box.exec();
    return box.clickedButton() == replace;
}

} // namespace

ImportWindow::ImportWindow(ImportPlaces places, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::ImportWindow>())
    , m_places(std::move(places))
    , m_entries(new EntryTableModel(this))
    , m_problems(new ProblemListModel(this))
    , m_progressTimer(new QTimer(this))
{
    m_ui->setupUi(this);
    // Qt::Window in place of the dialog type makes this an ordinary top-level window that can be
    // minimised and maximised.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    // The rest of the window asks, chooses files and starts the viewer through these three
    // members, never through a dialog or a process directly.
    m_question = [this](const QString &caption, const QString &text) { return askWithBox(this, caption, text); };
    m_chooseFile = [](QWidget *owner) {
        return QFileDialog::getOpenFileName(owner, QStringLiteral("Открыть классификатор"), QString(),
                                            openFilter);
    };
    m_startViewer = [](const QString &program, const QString &folder) {
        return QProcess::startDetached(program, {}, folder);
    };

    m_ui->GridPreview->setModel(m_entries);
    m_ui->ListProblems->setModel(m_problems);
    // A million rows of one height each: the view then never measures them.
    QHeaderView *rows = m_ui->GridPreview->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // The one height is taken from the font, so it follows the text size in use when the window is
    // built.
    rows->setDefaultSectionSize(fontMetrics().height() + gridRowExtra);
    rows->hide();
    const std::vector<GridColumn> columns = defaultGridColumns();
    for (int column = 0; column < GridColumnCount; ++column)
        m_ui->GridPreview->setColumnWidth(column, columns[static_cast<std::size_t>(column)].width);
    // The last column then fills the remaining width, whatever width the loop above gave it.
    m_ui->GridPreview->horizontalHeader()->setStretchLastSection(true);
    // The preview takes most of the room and any room the window gains.
    m_ui->SplitterReading->setStretchFactor(0, 3);
    m_ui->SplitterReading->setStretchFactor(1, 1);
    m_ui->PanelProgress->hide();

    // An exception must not pass from a slot into Qt's event loop, hence the guard around every
    // handler connected here.
    connect(m_ui->ButtonOpen, &QPushButton::clicked, this, guardedSlot(this, &ImportWindow::ButtonOpenClick));
    connect(m_ui->ButtonPaste, &QPushButton::clicked, this, guardedSlot(this, &ImportWindow::ButtonPasteClick));
    // activated comes only from the user's own choice. With currentIndexChanged, the
    // setCurrentIndex in showReading and showAmendment would start another reading.
    connect(m_ui->ComboEncoding, &QComboBox::activated, this, guardedSlot(this, &ImportWindow::ComboEncodingActivated));
    connect(m_ui->ButtonCancel, &QPushButton::clicked, this, guardedSlot(this, &ImportWindow::ButtonCancelClick));
    connect(m_ui->ButtonWrite, &QPushButton::clicked, this, guardedSlot(this, &ImportWindow::ButtonWriteClick));
    connect(m_ui->ButtonWriteWithProblems, &QPushButton::clicked, this,
            guardedSlot(this, &ImportWindow::ButtonWriteWithProblemsClick));
    connect(m_ui->ButtonApply, &QPushButton::clicked, this, [this] { guarded([this] { apply(false); }); });
    connect(m_ui->ButtonApplyWithProblems, &QPushButton::clicked, this, [this] { guarded([this] { apply(true); }); });
    connect(m_ui->ButtonOpenViewer, &QPushButton::clicked, this, guardedSlot(this, &ImportWindow::ButtonOpenViewerClick));
    connect(m_ui->ButtonClose, &QPushButton::clicked, this, [this] { guarded([this] { close(); }); });
    // A click on the problem that is current already shows its line and entry again.
    connect(m_ui->ListProblems->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { guarded([&] { ProblemChosen(current); }); });
    // A click on another problem runs ProblemChosen twice, for the new current index and for the
    // click; it only sets what is shown, so the repeat changes nothing.
    connect(m_ui->ListProblems, &QListView::clicked, this, guardedSlot(this, &ImportWindow::ProblemChosen));
    connect(m_progressTimer, &QTimer::timeout, this, guardedSlot(this, &ImportWindow::updateProgress));
    m_progressTimer->setInterval(progressIntervalMs);

    updateControls();
}

// Each task's destructor asks its work to stop and waits, so this takes as long as the slowest
// step needs to notice the stop.
ImportWindow::~ImportWindow()
{
    // The threads go before the models and the form they report to.
    m_tasks.clear();
}

// Tells whether a step is on the window. It turns false as soon as the step is cancelled, even
// while the thread is still winding down.
bool ImportWindow::busy() const
{
    return m_currentStep.has_value();
}

// Can be true while busy() is false: a cancelled task stays in m_tasks until its end has arrived.
bool ImportWindow::working() const
{
    for (const auto &task : m_tasks) {
        if (task->running())
            return true;
    }
    return false;
}

// Does not test busy() itself, and run() would cancel a step still going, a writing included. The
// drop handler tests it first, and the button is disabled during a step.
void ImportWindow::openFile(const QString &path)
{
    m_input = QFileInfo(path).absoluteFilePath();
    // Null bytes mark the input as a file throughout the window, in the options as in the
    // messages, so whatever a paste left must go before the reading starts.
    m_inputBytes.reset();
    m_inputHtml = false;
    m_pastedText.reset();
    m_ui->EditFile->setText(QDir::toNativeSeparators(m_input));
    read(std::nullopt);
}

void ImportWindow::paste()
{
    // Ctrl+V arrives here even during a step, when the button is disabled, so the test cannot be
    // left to the button.
    if (busy())
        return;
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    // A table copied from a browser or a spreadsheet is on the clipboard twice: as HTML, whose
    // cells are the table's own, and as the text made of it, where a line break or a tab in a cell
    // cannot be told from the table's. So the HTML is read first, as a page whatever its start
    // (a copy is a fragment of one); when it gives no entries or cannot be read (a copy of
    // anything but the classifier's table, an editor's markup around plain text), or there is no
    // HTML, the text is read, as a file of it would be.
    const QString html = data && data->hasHtml() ? data->html() : QString();
    const QString text = data && data->hasText() ? data->text() : QString();
    // A clipboard with nothing but blanks counts as empty, in either form.
    const bool hasHtml = !html.trimmed().isEmpty();
    const bool hasText = !text.trimmed().isEmpty();
    if (!hasHtml && !hasText) {
        showMessage(QStringLiteral("В буфере обмена нет текста. Скопируйте классификатор и нажмите «Вставить» снова."),
                    true);
        return;
    }
    // Taken now: the clipboard may change while they are read, and «Кодировка» reads the bytes
    // read again.
    const auto textBytes = hasText ? std::make_shared<const std::string>(text.toStdString()) : nullptr;
    // With HTML on the clipboard its bytes are the input and the text waits in m_pastedText as the
    // fallback; without HTML the text itself is the input and there is no fallback.
    m_inputHtml = hasHtml;
    m_inputBytes = hasHtml ? std::make_shared<const std::string>(html.toStdString()) : textBytes;
    m_pastedText = hasHtml ? textBytes : nullptr;
    // Stands where a file's path would. It must not be empty, because an empty m_input means that
    // there is nothing to read and disables «Кодировка».
    m_input = clipboardName;
    m_ui->EditFile->setText(clipboardName);
    read(std::nullopt);
}

void ImportWindow::ButtonPasteClick()
{
    paste();
}

void ImportWindow::ButtonOpenClick()
{
    const QString path = m_chooseFile(this);
    // An empty path means that the dialog was cancelled; the present preview then stays.
    if (!path.isEmpty())
        openFile(path);
}

void ImportWindow::ComboEncodingActivated(int index)
{
    if (m_input.isEmpty() || index < 0 || index >= static_cast<int>(encodings.size()))
        return;
    // After a paste read as HTML, the encoding chosen here takes the place of the UTF-8 that
    // read() would set. The text fallback is not tried again, as the first reading has taken it.
    read(encodings[static_cast<std::size_t>(index)]);
}

// The part that reading, writing and amending share; each caller adds its own engine, encoding or
// consent to problems.
ImportOptions ImportWindow::importOptions(const QString &database) const
{
    ImportOptions options;
    options.input = pathForImport(m_input);
    options.bytes = m_inputBytes;
    options.page = m_inputHtml;
    options.pasted = m_inputBytes != nullptr;
    options.database = pathForImport(database);
    return options;
}

void ImportWindow::read(std::optional<TextEncoding> encoding)
{
    // The previous reading may hold a million entries and the whole text: the new reading's
    // thread lets go of it, so that freeing it does not hold up the window.
    std::shared_ptr<const ImportReading> previous = m_reading;
    // Comes after the copy above: it drops the window's own reference, while the copy travels into
    // the task's closure.
    showReading(nullptr);
    // Keeps «Открыть справочник» disabled until a classifier has been written or amended from the
    // new input.
    m_written = false;
    showMessage(QString(), false);

    ImportOptions options = importOptions(m_places.database);
    // Only SQL input needs the engine to be read.
    options.engine = readingEngine(options.database, pathForImport(m_places.engineTarget));
    options.encoding = encoding;
    // Qt hands over the clipboard's HTML as text: its bytes are UTF-8, whatever its meta says.
    if (m_inputHtml && !encoding)
        options.encoding = TextEncoding::Utf8;
    // This step only fills the preview; write() and apply() build their options anew and do not
    // set this.
    options.checkOnly = true;
    // The clipboard's text beside its HTML, read when the HTML gives nothing.
    ImportOptions textOptions = options;
    // Moved out of the member, so the fallback belongs to this one reading.
    textOptions.bytes = std::exchange(m_pastedText, nullptr);
    textOptions.page = false;
    // The UTF-8 set above is about the HTML's bytes, so the text starts without a given encoding.
    textOptions.encoding.reset();
    // These holders carry the outcome from the worker to the end's callback, which runs after the
    // thread's last write. At most one of result and amended is filled, since each is assigned
    // only once its reading has succeeded.
    auto result = std::make_shared<std::shared_ptr<const ImportReading>>();
    auto amended = std::make_shared<std::shared_ptr<const AmendmentPreview>>();
    auto textRead = std::make_shared<std::shared_ptr<const std::string>>();
    run(std::make_unique<ImportTask>(
            [options, textOptions, result, amended, textRead,
             previous = std::move(previous)](const ImportProgress &progress, ImportStop &stop) mutable {
                // Let go before the new reading begins, so that, if this was the last reference,
                // two large readings need not be in memory together.
                previous.reset();
                // Tries the input as a classifier first. An amendment is refused there with one
                // particular detail, and only that refusal leads to the preview of an amendment;
                // other errors go on to the caller.
                const auto readInput = [&](const ImportOptions &input) {
                    try {
                        *result = std::make_shared<const ImportReading>(ImportPipeline(input, stop, progress).read());
                    } catch (const ImportError &error) {
                        // An amendment is shown against the classifier it would change.
                        if (error.kind() != ImportError::Kind::BadInput || error.detail() != amendmentRefusal)
                            throw;
                        *amended = std::make_shared<const AmendmentPreview>(previewAmendment(input, stop));
                    }
                };
                if (!textOptions.bytes) {
                    readInput(options);
                    return;
                }
                // The HTML first, a classifier's table or an amendment's; whatever keeps it from
                // giving either, the text.
                try {
                    readInput(options);
                } catch (const ImportError &error) {
                    // A stop says nothing about the HTML: without this test, pressing Отмена would
                    // start the reading of the text.
                    if (error.kind() == ImportError::Kind::Stopped)
                        throw;
                    *textRead = textOptions.bytes;
                    // textRead is set before this call, so even if it throws, readingEnded takes
                    // the text as the input and the message is worded for text, not for HTML.
                    readInput(textOptions);
                }
            },
            [this, result, amended, textRead](const std::exception_ptr &error, bool cancelled) {
                readingEnded(error, cancelled, *result, *amended, *textRead);
            },
            this),
        ImportStep::Reading);
}

void ImportWindow::readingEnded(const std::exception_ptr &error, bool cancelled,
                                const std::shared_ptr<const ImportReading> &result,
                                const std::shared_ptr<const AmendmentPreview> &amendment,
                                const std::shared_ptr<const std::string> &textRead)
{
    // Done before the early return, since a cancelled task has to leave m_tasks as well.
    dropEndedTasks();
    // A cancelled reading was taken off the window when Отмена was pressed.
    if (cancelled)
        return;
    // A task that was not cancelled is the current one, because run() cancels the task it
    // replaces; so this cannot clear a newer step.
    m_current = nullptr;
    m_currentStep.reset();
    // The clipboard's HTML gave nothing and its text was read: those are the bytes kept now.
    if (textRead) {
        // From here on «Кодировка» reads these bytes again, and the options no longer call them a
        // page.
        m_inputBytes = textRead;
        m_inputHtml = false;
    }
    if (!error && amendment)
        showAmendment(amendment);
    else
        showReading(error ? nullptr : result);
    updateControls();
    // Comes last because showFailure lets an error other than an ImportError pass; by then the
    // step is cleared and the controls are set.
    if (error)
        showFailure(error, ImportStep::Reading);
}

// Shows a reading or, with null, empties the preview. Either way an amendment shown before goes,
// and the label with its shortcut leads to the table again. The controls are left to the caller's
// updateControls.
void ImportWindow::showReading(std::shared_ptr<const ImportReading> reading)
{
    m_reading = std::move(reading);
    m_amendment.reset();
    m_entries->setReading(m_reading);
    m_problems->setReading(m_reading);
    m_ui->ListChanges->clear();
    m_ui->LabelPreview->setText(QStringLiteral("Зап&иси:"));
    m_ui->LabelPreview->setBuddy(m_ui->GridPreview);
    m_ui->EditInputLine->clear();
    if (!m_reading) {
        m_ui->LabelForm->setText(QStringLiteral("Вид файла: —"));
        m_ui->LabelCounts->setText(QStringLiteral("Записей: —"));
        return;
    }
    m_ui->LabelForm->setText(QStringLiteral("Вид файла: ") + formText(m_reading->form));
    // Puts the encoding that was really used into the combo, which matters when none had been
    // chosen.
    for (std::size_t i = 0; i < encodings.size(); ++i) {
        if (encodings[i] == m_reading->encoding)
            m_ui->ComboEncoding->setCurrentIndex(static_cast<int>(i));
    }
    const std::size_t problems = m_reading->problems.size();
    m_ui->LabelCounts->setText(QStringLiteral("Записей: %1, ошибок: %2").arg(number(m_reading->entries.size()), number(problems)));
    if (problems == 0)
        showMessage(QStringLiteral("Ошибок нет. Нажмите «Загрузить», чтобы записать справочник."), false);
    else
        showMessage(QStringLiteral("В %1 есть ошибки (%2). Щёлкните ошибку, чтобы увидеть её строку. %3 или запишите "
                                   "записи как есть кнопкой «Загрузить с ошибками».")
                        .arg(m_inputBytes ? QStringLiteral("тексте") : QStringLiteral("файле"), number(problems), fixAndReadAgain()),
                    true);
}

void ImportWindow::showAmendment(std::shared_ptr<const AmendmentPreview> amendment)
{
    // Has to come first: it resets m_amendment too, and after the assignment below it would drop
    // the amendment just set.
    showReading(nullptr);
    m_amendment = std::move(amendment);
    m_problems->setAmendment(m_amendment);
    m_ui->LabelPreview->setText(QStringLiteral("Изм&енения:"));
    m_ui->LabelPreview->setBuddy(m_ui->ListChanges);
    for (const AmendmentChange &change : m_amendment->changes) {
        auto *item = new QListWidgetItem(amendmentChangeText(change), m_ui->ListChanges);
        // The line is kept with the item, so that ProblemChosen can find the change that a problem
        // concerns.
        item->setData(Qt::UserRole, static_cast<qulonglong>(change.line));
    }
    m_ui->LabelForm->setText(QStringLiteral("Вид файла: изменение классификатора ")
                             + (m_amendment->number ? QStringLiteral("N ") + QString::fromStdString(*m_amendment->number)
                                                    : QStringLiteral("без номера")));
    for (std::size_t i = 0; i < encodings.size(); ++i) {
        if (encodings[i] == m_amendment->encoding)
            m_ui->ComboEncoding->setCurrentIndex(static_cast<int>(i));
    }
    const std::size_t problems = m_amendment->problems.size();
    m_ui->LabelCounts->setText(
        QStringLiteral("Изменений: %1, ошибок: %2").arg(number(m_amendment->changes.size()), number(problems)));
    const QString database = quoted(QDir::toNativeSeparators(m_places.database));
    // A missing classifier is told ahead of any problems, since nothing can be applied then,
    // however good the amendment is.
    if (!m_amendment->classifierThere)
        showMessage(QStringLiteral("Справочника %1 ещё нет, и изменять нечего. Загрузите сначала классификатор, а потом "
                                   "откройте изменение снова.")
                        .arg(database),
                    true);
    else if (problems == 0)
        showMessage(QStringLiteral("Ошибок нет. Нажмите «Применить изменения», чтобы изменить справочник %1.").arg(database),
                    false);
    else
        showMessage(QStringLiteral("В изменении есть ошибки (%1). Щёлкните ошибку, чтобы увидеть её строку. %2 или "
                                   "примените остальное кнопкой «Применить с ошибками».")
                        .arg(number(problems), fixAndReadAgain()),
                    true);
}

// Gives the start of a sentence without a full stop: the callers go on with «или …». Pasted bytes
// have no file to correct, so the advice there is to paste again.
QString ImportWindow::fixAndReadAgain() const
{
    return m_inputBytes ? QStringLiteral("Исправьте текст и вставьте его снова кнопкой «Вставить»")
                        : QStringLiteral("Исправьте файл и откройте его снова кнопкой «Открыть…»");
}

// Shows the problem's input line and selects what it concerns, a change of the amendment or an
// entry of the table. An invalid index, as an emptied list gives, changes nothing.
void ImportWindow::ProblemChosen(const QModelIndex &current)
{
    if (m_amendment && current.isValid()) {
        // The list's rows stand for the problems in their own order, so the row is the index; at()
        // throws rather than reading past the end should the two ever differ.
        const AmendmentProblem &problem = m_amendment->problems.at(static_cast<std::size_t>(current.row()));
        const std::string_view line = m_amendment->text->line(problem.line);
        m_ui->EditInputLine->setText(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
        // setText leaves the cursor at the end, which would scroll a long line to its tail.
        m_ui->EditInputLine->setCursorPosition(0);
        m_ui->ListChanges->clearSelection();
        // The first change on the problem's line is selected. When no change stands there, the
        // list is left without a selection.
        for (int row = 0; row < m_ui->ListChanges->count(); ++row) {
            QListWidgetItem *item = m_ui->ListChanges->item(row);
            if (item->data(Qt::UserRole).toULongLong() == problem.line) {
                m_ui->ListChanges->setCurrentItem(item);
                m_ui->ListChanges->scrollToItem(item, QAbstractItemView::PositionAtCenter);
                break;
            }
        }
        return;
    }
    if (!m_reading || !current.isValid())
        return;
    const SourceProblem &problem = m_reading->problems.at(static_cast<std::size_t>(current.row()));
    // For SQL input problem.line counts rows of the built table, so there is no input line to
    // show; the search for the entry below uses the number all the same.
    if (m_reading->form == SourceForm::Sql) {
        m_ui->EditInputLine->setText(
            QStringLiteral("(запись %1 таблицы, которую строят команды SQL; у неё нет своей строки)").arg(problem.line));
        m_ui->EditInputLine->setCursorPosition(0);
    } else {
        const std::string_view line = m_reading->inputLine(problem.line);
        m_ui->EditInputLine->setText(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
        // On a long line, at the problem's byte: the file's bytes are the text's in UTF-8, and
        // its characters in the single-byte tables.
        const std::size_t before = problem.column == 0 ? 0 : problem.column - 1;
        m_ui->EditInputLine->setCursorPosition(static_cast<int>(
            m_reading->encoding == TextEncoding::Utf8
                ? QString::fromUtf8(line.data(), static_cast<qsizetype>(std::min(before, line.size()))).size()
                : static_cast<qsizetype>(before)));
    }
    const int row = m_entries->rowOfLine(problem.line, problem.column);
    if (row < 0) {
        // No entry belongs to this problem. The old selection goes, as it would point at an entry
        // that has nothing to do with it.
        m_ui->GridPreview->clearSelection();
        return;
    }
    m_ui->GridPreview->selectRow(row);
    m_ui->GridPreview->scrollTo(m_entries->index(row, 0), QAbstractItemView::PositionAtCenter);
}

void ImportWindow::ButtonWriteClick()
{
    write(false);
}

void ImportWindow::ButtonWriteWithProblemsClick()
{
    write(true);
}

// Writes the entries already shown, without reading the input again. A refusal is told before the
// user is asked about replacing, so nobody agrees to something that is then refused.
void ImportWindow::write(bool acceptProblems)
{
    if (!m_reading || busy())
        return;
    const QString database = m_places.database;
    const std::size_t problems = m_reading->problems.size();
    if (const QString refused = refusalText(writeRefusal(m_places, problems, acceptProblems), problems);
        !refused.isEmpty()) {
        showMessage(refused, true);
        return;
    }
    // Only an existing classifier calls for the question; a first write goes ahead without one.
    const bool replace = replacesClassifier(database);
    if (replace
        && !m_question(windowTitle(), QStringLiteral("Справочник %1 уже есть. Заменить его записями %2?")
                                          .arg(quoted(QDir::toNativeSeparators(database)),
                                               m_inputBytes ? QStringLiteral("из буфера обмена")
                                                            : QStringLiteral("из файла ")
                                                                  + quoted(QDir::toNativeSeparators(m_input))))) {
        showMessage(QStringLiteral("Справочник не записан; прежний остался как был."), false);
        return;
    }

    ImportOptions options = importOptions(database);
    // True only if a classifier was there and the user agreed to lose it. One that appears after
    // the check is not covered by any consent, and force stays false.
    options.force = replace;
    options.acceptProblems = acceptProblems;
    const std::string engineTarget = pathForImport(m_places.engineTarget);
    // The task holds its own reference, because the window may drop or replace m_reading while a
    // cancelled write is still ending.
    const std::shared_ptr<const ImportReading> reading = m_reading;
    const std::size_t entries = reading->entries.size();
    // After a failure or Отмена the viewer's button stays disabled, even if an earlier write had
    // enabled it.
    m_written = false;
    showMessage(QString(), false);
    run(std::make_unique<ImportTask>(
            [options, engineTarget, reading](const ImportProgress &progress, ImportStop &stop) {
                // Runs on the worker too, so that a slow disk does not hold up the window, and
                // before the write, which needs the folder.
                prepareDatabaseFolder(options.database, engineTarget);
                ImportPipeline(options, stop, progress).write(reading->entries);
            },
            [this, database, entries](const std::exception_ptr &error, bool cancelled) {
                writingEnded(error, cancelled, database, entries);
            },
            this),
        ImportStep::Writing);
}

void ImportWindow::writingEnded(const std::exception_ptr &error, bool cancelled, const QString &database,
                                std::size_t entries)
{
    dropEndedTasks();
    // m_current is left alone on this path: ButtonCancelClick has cleared it already, and by now
    // it may belong to a newer step.
    if (cancelled) {
        // Отмена came after the last entry: the new classifier is in place after all.
        if (!error) {
            m_written = true;
            showMessage(QStringLiteral("Отмена пришла, когда справочник был уже записан: %1 записей в %2.")
                            .arg(number(entries), quoted(QDir::toNativeSeparators(database))),
                        false);
            updateControls();
        }
        // After an end with an error, the message that ButtonCancelClick put up stays.
        return;
    }
    m_current = nullptr;
    m_currentStep.reset();
    m_written = !error;
    updateControls();
    if (error) {
        showFailure(error, ImportStep::Writing);
        return;
    }
    showMessage(QStringLiteral("Справочник записан: %1 записей в %2. Нажмите «Открыть справочник», чтобы посмотреть его.")
                    .arg(number(entries), quoted(QDir::toNativeSeparators(database))),
                false);
}

// An empty text for None is what write() and apply() take as leave to go on. Whether an amendment
// is shown also tells which of the two is asking, since write() needs a reading and apply() an
// amendment.
QString ImportWindow::refusalText(WriteRefusal refusal, std::size_t problems) const
{
    const bool amending = m_amendment != nullptr;
    switch (refusal) {
    case WriteRefusal::None:
        break;
    case WriteRefusal::Problems:
        if (amending)
            return QStringLiteral("Изменения не применены: в изменении есть ошибки (%1). %2 или нажмите «Применить с "
                                  "ошибками».")
                .arg(number(problems), fixAndReadAgain());
        return QStringLiteral("Справочник не записан: в %1 есть ошибки (%2). %3 или нажмите «Загрузить с ошибками».")
            .arg(m_inputBytes ? QStringLiteral("тексте") : QStringLiteral("файле"), number(problems), fixAndReadAgain());
    case WriteRefusal::NoTarget:
        return QStringLiteral("Не известно, %1: не заданы ни XDG_DATA_HOME, ни HOME. Задайте одну из них и запустите "
                              "программу снова.")
            .arg(amending ? QStringLiteral("какой справочник изменить") : QStringLiteral("куда записать справочник"));
    case WriteRefusal::InstalledDemo:
        return QStringLiteral("%1 — демонстрационный справочник, установленный с программой; его не %2.")
            .arg(quoted(QDir::toNativeSeparators(m_places.database)),
                 amending ? QStringLiteral("изменяют") : QStringLiteral("заменяют"));
    }
    return {};
}

// Unlike write(), this hands over the input and not the preview: amendClassifier works on the
// classifier as it stands at that moment, so it may meet problems that the preview did not show.
void ImportWindow::apply(bool acceptProblems)
{
    if (!m_amendment || busy())
        return;
    const QString database = m_places.database;
    if (!m_amendment->classifierThere) {
        showMessage(QStringLiteral("Изменения не применены: справочника %1 ещё нет. Загрузите сначала классификатор.")
                        .arg(quoted(QDir::toNativeSeparators(database))),
                    true);
        return;
    }
    const std::size_t problems = m_amendment->problems.size();
    if (const QString refused = refusalText(writeRefusal(m_places, problems, acceptProblems), problems);
        !refused.isEmpty()) {
        showMessage(refused, true);
        return;
    }
    ImportOptions options = importOptions(database);
    // The encoding that the preview was made with, so that the text applied is the text that was
    // shown.
    options.encoding = m_amendment->encoding;
    options.engine = readingEngine(options.database, pathForImport(m_places.engineTarget));
    options.acceptProblems = acceptProblems;
    // Filled by the worker and read by the callback after the thread's end. If amendClassifier
    // throws, it keeps its initial values, so the callback looks at the error first.
    auto summary = std::make_shared<AmendmentSummary>();
    m_written = false;
    showMessage(QString(), false);
    run(std::make_unique<ImportTask>(
            [options, summary](const ImportProgress &, ImportStop &stop) {
                // The window has shown the problems already.
                std::ostringstream problemLines;
                *summary = amendClassifier(options, stop, problemLines);
            },
            [this, summary](const std::exception_ptr &error, bool cancelled) { applyingEnded(error, cancelled, *summary); },
            this),
        ImportStep::Amending);
}

void ImportWindow::applyingEnded(const std::exception_ptr &error, bool cancelled, const AmendmentSummary &summary)
{
    dropEndedTasks();
    const QString database = quoted(QDir::toNativeSeparators(m_places.database));
    if (cancelled) {
        // Both tests are needed, since the step can end without an error and still have left the
        // classifier unchanged.
        if (!error && summary.written) {
            m_written = true;
            showMessage(QStringLiteral("Отмена пришла, когда изменения были уже применены: в справочнике %1 теперь %2 "
                                       "записей.")
                            .arg(database, number(summary.entries)),
                        false);
            updateControls();
        }
        return;
    }
    m_current = nullptr;
    m_currentStep.reset();
    // An end without an error is not yet a success: written is false when the classifier had
    // changed since the preview and the amendment now has problems against it.
    m_written = !error && summary.written;
    updateControls();
    if (error) {
        showFailure(error, ImportStep::Amending);
        return;
    }
    if (!summary.written) {
        showMessage(QStringLiteral("Изменения не применены: справочник %1 изменился после того, как изменение было "
                                   "открыто, и против него в изменении ошибки (%2). Справочник остался как был; откройте "
                                   "изменение снова, чтобы увидеть их.")
                        .arg(database, number(summary.problems)),
                    true);
        return;
    }
    showMessage(QStringLiteral("Изменения применены: в справочнике %1 теперь %2 записей. Нажмите «Открыть справочник», "
                               "чтобы посмотреть его.")
                    .arg(database, number(summary.entries)),
                false);
}

void ImportWindow::ButtonOpenViewerClick()
{
    // The folder matters as much as the program: it is the one that holds BASE/. The process is
    // detached, so it outlives this window, and what happens to it after the start is not told
    // here.
    if (!m_startViewer(m_places.viewer, m_places.viewerFolder))
        showMessage(QStringLiteral("Программа просмотра %1 не запустилась. Запустите её из меню и откройте справочник там.")
                        .arg(quoted(QDir::toNativeSeparators(m_places.viewer))),
                    true);
}

// Takes the step off the window at once instead of waiting for its thread. The task stays in
// m_tasks, and its callback later sees that it was cancelled.
void ImportWindow::ButtonCancelClick()
{
    if (!m_current)
        return;
    // Copied out first, because the member is reset before the messages below are chosen by it.
    const ImportStep step = *m_currentStep;
    m_current->cancel();
    m_current = nullptr;
    m_currentStep.reset();
    if (step == ImportStep::Reading) {
        showReading(nullptr);
        showMessage(m_inputBytes ? QStringLiteral("Чтение остановлено. Вставьте текст снова кнопкой «Вставить».")
                                 : QStringLiteral("Чтение остановлено. Откройте файл снова кнопкой «Открыть…»."),
                    false);
    } else {
        // The preview stays, so the same step can be started again. If the work had in fact
        // finished before the stop reached it, writingEnded or applyingEnded puts its own message
        // in place of this one.
        showMessage((step == ImportStep::Amending ? QStringLiteral("Изменения не применены; справочник %1 остался как был.")
                                                  : QStringLiteral("Запись остановлена; справочник %1 остался как был."))
                        .arg(quoted(QDir::toNativeSeparators(m_places.database))),
                    false);
    }
    updateControls();
}

// Takes over the task, makes it the current one and starts it. Its callback comes later through
// the event queue, so the labels set after the start cannot overwrite an outcome.
void ImportWindow::run(std::unique_ptr<ImportTask> task, ImportStep step)
{
    if (m_current)
        m_current->cancel();
    // A plain pointer to a task that m_tasks owns. It stays valid because growing the vector moves
    // only the unique_ptrs, and dropEndedTasks spares the current task.
    m_current = task.get();
    m_currentStep = step;
    m_tasks.push_back(std::move(task));
    // A cancelled step ends on its own, beside this one; its result is dropped.
    m_current->start();
    m_ui->LabelProgress->setText(step == ImportStep::Reading    ? QStringLiteral("Чтение файла:")
                                 : step == ImportStep::Amending ? QStringLiteral("Применение изменений:")
                                                                : QStringLiteral("Запись справочника:"));
    // The label's text without its colon, for screen readers.
    m_ui->ProgressBar->setAccessibleName(m_ui->LabelProgress->text().chopped(1));
    m_ui->ProgressBar->setValue(0);
    updateControls();
}

void ImportWindow::dropEndedTasks()
{
    // Runs from a task's end, which is called from its thread's signal: the tasks that ended
    // go once that call has returned.
    QTimer::singleShot(0, this, [this] {
        guarded([this] {
            // running() turns false just before a task's callback is called, so the task whose end
            // led here goes now. A cancelled one still winding down stays until its own end, since
            // destroying it here would block the window.
            std::erase_if(m_tasks, [this](const std::unique_ptr<ImportTask> &task) {
                return task.get() != m_current && !task->running();
            });
        });
    });
}

void ImportWindow::updateProgress()
{
    // The bar's range in the form has to run to 1000, because the value is in thousandths.
    if (m_current)
        m_ui->ProgressBar->setValue(m_current->permille());
}

// Derives the state of the controls from the members alone, so it can be called at any time and
// any number of times. Only one of the table and the list of changes is visible, each with its own
// pair of buttons.
void ImportWindow::updateControls()
{
    const bool running = busy();
    m_ui->PanelProgress->setVisible(running);
    // Starting an active timer would begin its interval anew, so repeated calls during one step
    // leave it alone.
    if (running && !m_progressTimer->isActive())
        m_progressTimer->start();
    else if (!running)
        m_progressTimer->stop();
    m_ui->ButtonOpen->setEnabled(!running);
    m_ui->ButtonPaste->setEnabled(!running);
    // Stays enabled after a failed reading, so that the same input can be tried in another
    // encoding.
    m_ui->ComboEncoding->setEnabled(!running && !m_input.isEmpty());
    m_ui->ButtonCancel->setEnabled(running);
    const bool amendment = m_amendment != nullptr;
    m_ui->GridPreview->setVisible(!amendment);
    m_ui->ListChanges->setVisible(amendment);
    m_ui->ButtonWrite->setVisible(!amendment);
    m_ui->ButtonWriteWithProblems->setVisible(!amendment);
    m_ui->ButtonApply->setVisible(amendment);
    m_ui->ButtonApplyWithProblems->setVisible(amendment);
    // Exactly one of the two is the default, so that Enter acts on what is shown and never on a
    // hidden button.
    m_ui->ButtonWrite->setDefault(!amendment);
    m_ui->ButtonApply->setDefault(amendment);
    // Left enabled even when there are problems: the click then shows the refusal, which names the
    // ways to go on.
    m_ui->ButtonWrite->setEnabled(!running && m_reading);
    m_ui->ButtonWriteWithProblems->setEnabled(!running && m_reading && !m_reading->problems.empty());
    // An amendment that has been applied is not offered again until it is read anew, as its
    // changes are in the classifier already. A classifier, by contrast, may be written twice.
    const bool applicable = !running && amendment && m_amendment->classifierThere && !m_written;
    m_ui->ButtonApply->setEnabled(applicable);
    // applicable is false without an amendment, which keeps the dereference after it from a null
    // pointer.
    m_ui->ButtonApplyWithProblems->setEnabled(applicable && !m_amendment->problems.empty());
    m_ui->ButtonOpenViewer->setEnabled(!running && m_written);
}

// The error must not be null, as rethrowing needs an exception. The one type handled is
// ImportError; others pass through to the guard around the caller.
void ImportWindow::showFailure(const std::exception_ptr &error, ImportStep step)
{
    try {
        std::rethrow_exception(error);
    } catch (const ImportError &failure) {
        // The wording for pasted text is asked for only when pasted bytes were being read; when it
        // comes back empty, the general text for the step is used.
        const QString pasted = m_inputBytes && step == ImportStep::Reading ? pastedFailureText(failure, m_inputHtml) : QString();
        showMessage(pasted.isEmpty() ? importFailureText(failure, step) : pasted, true);
    }
    // Anything else is not the import's word on the input or the target: the error box tells it.
}

void ImportWindow::showMessage(const QString &text, bool failure)
{
    m_ui->LabelMessage->setText(text);
    QPalette palette = m_ui->LabelMessage->palette();
    // The normal colour comes from the window's palette, not the label's, which may still hold the
    // red of an earlier failure.
    palette.setColor(QPalette::WindowText, failure ? QColor(160, 0, 0) : this->palette().color(QPalette::WindowText));
    m_ui->LabelMessage->setPalette(palette);
}

// Gives an empty path for no address, for several, or for one that is not a local file; the drag
// and drop handlers turn such data away.
QString ImportWindow::singleLocalFile(const QMimeData *data)
{
    if (!data || !data->hasUrls() || data->urls().size() != 1)
        return {};
    const QUrl url = data->urls().front();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

void ImportWindow::dragEnterEvent(QDragEnterEvent *event)
{
    guarded([&] {
        // Accepting here is what lets the drop event come at all.
        if (!busy() && !singleLocalFile(event->mimeData()).isEmpty())
            event->acceptProposedAction();
        else
            event->ignore();
    });
}

void ImportWindow::dropEvent(QDropEvent *event)
{
    guarded([&] {
        const QString path = singleLocalFile(event->mimeData());
        // Tested again, because the window's state may have changed since the drag entered.
        if (busy() || path.isEmpty()) {
            event->ignore();
            return;
        }
        event->acceptProposedAction();
        openFile(path);
    });
}

void ImportWindow::keyPressEvent(QKeyEvent *event)
{
    guarded([&] {
        // Escape stops a running step; with none it closes the window.
        if (event->matches(QKeySequence::Cancel)) {
            // Handled before QDialog sees the key, which would take Escape as a rejection of the
            // dialog even during a step.
            if (busy())
                ButtonCancelClick();
            else
                close();
            event->accept();
            return;
        }
        // Ctrl+V pastes into the window; a text field with the focus takes it itself, read-only
        // or not, and it never comes here.
        if (event->matches(QKeySequence::Paste)) {
            paste();
            event->accept();
            return;
        }
        QDialog::keyPressEvent(event);
    });
}

void ImportWindow::showEvent(QShowEvent *event)
{
    guarded([&] {
        QDialog::showEvent(event);
        // A spontaneous event comes from the window system, as when a minimised window is
        // restored. Neither that nor a later show may undo the split that the user has set since.
        if (m_shownOnce || event->spontaneous())
            return;
        m_shownOnce = true;
        // The splitter has its laid-out height only now, not in the constructor. The second part
        // is what the first leaves, so rounding loses nothing: 500 gives 333 and 167.
        const int room = m_ui->SplitterReading->height();
        m_ui->SplitterReading->setSizes({room * 2 / 3, room - room * 2 / 3});
    });
}

void ImportWindow::closeEvent(QCloseEvent *event)
{
    guarded([&] {
        // Closing counts as pressing Отмена. The thread is not waited for here but in the
        // destructor, when the tasks are cleared.
        if (m_current)
            ButtonCancelClick();
        QDialog::closeEvent(event);
    });
}
