#pragma once

// The import window: reads a classifier as the user has it (a file opened, dropped on the
// window or named on the command line, or what the clipboard holds: a table copied from a
// browser as HTML, or a text), shows what it read — the form, the encoding, the
// entries and the problems with their lines — and writes exactly those entries where the viewer
// that came with it looks. Reading and writing run on a thread of their own (ImportTask) with a
// progress bar and «Отмена»; every failure is told in the window (importFailureText).
#include "import/amendment.h"
#include "import/importsession.h"
#include "ui/import/importmessages.h"
#include "ui/import/importplaces.h"
#include "ui/import/writepolicy.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class EntryTableModel;
class ImportTask;
class ProblemListModel;
class QMimeData;
class QModelIndex;
class QTimer;

namespace Ui {
class ImportWindow;
}

class ImportWindow final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImportWindow)

public:
    explicit ImportWindow(ImportPlaces places, QWidget *parent = nullptr);
    // Stops a step that is still running and waits for its thread.
    ~ImportWindow() override;

    // Reads `path` in the encoding recognised from its bytes, and shows what it found.
    void openFile(const QString &path);
    // Reads what the clipboard holds, as if from a file: its HTML as a page, or its text when it
    // has no HTML or the HTML gives no entries (paste() in the source says why); says so in the
    // message line when it holds neither. Nothing happens while a step runs.
    void paste();

    // Asks a yes-or-no question (replacing a classifier); tests answer it themselves.
    using Question = std::function<bool(const QString &caption, const QString &text)>;
    void setQuestion(Question question) { m_question = std::move(question); }
    // Picks the file for «Открыть…»; an empty name: none was picked.
    using FileChooser = std::function<QString(QWidget *parent)>;
    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }
    // Starts the viewer in its working folder, not waiting for it; false when it cannot start.
    using ViewerStarter = std::function<bool(const QString &program, const QString &folder)>;
    void setViewerStarter(ViewerStarter starter) { m_startViewer = std::move(starter); }

    [[nodiscard]] const ImportPlaces &places() const { return m_places; }
    // What is shown as read; null when nothing is, or an amendment is.
    [[nodiscard]] const std::shared_ptr<const ImportReading> &reading() const { return m_reading; }
    // The amendment shown, with its changes against the window's classifier; null when none is.
    [[nodiscard]] const std::shared_ptr<const AmendmentPreview> &amendment() const { return m_amendment; }
    // Whether a reading or a writing is shown as running.
    [[nodiscard]] bool busy() const;
    // Whether any thread of this window is still running, a cancelled one included.
    [[nodiscard]] bool working() const;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void ButtonOpenClick();
    void ButtonPasteClick();
    void ComboEncodingActivated(int index);
    void ButtonCancelClick();
    void ButtonWriteClick();
    void ButtonWriteWithProblemsClick();
    void ButtonOpenViewerClick();
    void ProblemChosen(const QModelIndex &current);

    void read(std::optional<TextEncoding> encoding);
    void readingEnded(const std::exception_ptr &error, bool cancelled, const std::shared_ptr<const ImportReading> &result,
                      const std::shared_ptr<const AmendmentPreview> &amendment,
                      const std::shared_ptr<const std::string> &textRead);
    void write(bool acceptProblems);
    void writingEnded(const std::exception_ptr &error, bool cancelled, const QString &database, std::size_t entries);
    // Why the window will not write (or apply) now, as its message line says it; empty: it will.
    [[nodiscard]] QString refusalText(WriteRefusal refusal, std::size_t problems) const;
    // Applies the amendment shown to the window's classifier, whole or not at all.
    void apply(bool acceptProblems);
    void applyingEnded(const std::exception_ptr &error, bool cancelled, const AmendmentSummary &summary);
    void run(std::unique_ptr<ImportTask> task, ImportStep step);
    void dropEndedTasks();
    void showReading(std::shared_ptr<const ImportReading> reading);
    void showAmendment(std::shared_ptr<const AmendmentPreview> amendment);
    void showFailure(const std::exception_ptr &error, ImportStep step);
    // The message line, plain text (the form's setting): it names files and quotes the system.
    void showMessage(const QString &text, bool failure);
    // What to do about the problems of the input: mend it and read it again, the way it came.
    [[nodiscard]] QString fixAndReadAgain() const;
    void updateProgress();
    void updateControls();
    // The options of a step on the window's input and `database`.
    [[nodiscard]] ImportOptions importOptions(const QString &database) const;
    [[nodiscard]] static QString singleLocalFile(const QMimeData *data);

    const std::unique_ptr<Ui::ImportWindow> m_ui;
    ImportPlaces m_places;
    EntryTableModel *m_entries = nullptr;
    ProblemListModel *m_problems = nullptr;
    QTimer *m_progressTimer = nullptr;

    // The input's name (a file's path, or the clipboard's name) and, for a paste, the bytes
    // taken from the clipboard, as UTF-8; null for a file.
    QString m_input;
    std::shared_ptr<const std::string> m_inputBytes;
    // Whether m_inputBytes are the clipboard's HTML, read as a page.
    bool m_inputHtml = false;
    // The clipboard's text, taken with its HTML, to be read when the HTML gives no entries; null
    // once the paste's first reading has started.
    std::shared_ptr<const std::string> m_pastedText;
    std::shared_ptr<const ImportReading> m_reading;
    std::shared_ptr<const AmendmentPreview> m_amendment;
    bool m_written = false;
    bool m_shownOnce = false;

    // The running step, and the cancelled ones whose threads have not ended yet.
    ImportTask *m_current = nullptr;
    std::optional<ImportStep> m_currentStep;
    std::vector<std::unique_ptr<ImportTask>> m_tasks;

    Question m_question;
    FileChooser m_chooseFile;
    ViewerStarter m_startViewer;
};
