// The import window reading what the clipboard holds: each form of text pasted as if opened from
// a file, its bytes kept for «Кодировка» and for the problems' lines, «Загрузить» writing what a
// file of the same bytes writes, a clipboard without text, and a paste while a reading runs.
#include "tests/support/generator.h"
#include "tests/support/importrun.h"
#include "tests/support/importwindowfixture.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QListView>
#include <QMimeData>
#include <QTableView>

#include <functional>
#include <sstream>

using namespace importwindow;

namespace {

const QString clipboardName = QStringLiteral("Буфер обмена");

// A delimited table with its titles, as a spreadsheet saves it.
const std::string delimitedTable = "Код;КЧ;Наименование\n"
                                "010000;2;Бытовые услуги\n"
                                "019000;7;Прочие услуги\n"
                                "019300;8;Парикмахерские услуги\n"
                                "019301;4;Стрижка волос простая\n"
                                "022000;7;Ремонт обуви\n";

const std::string sqlText = "CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);\n"
                            "INSERT INTO OKUN VALUES ('010000', 'Бытовые услуги', '2');\n"
                            "INSERT INTO OKUN VALUES ('019000', 'Прочие услуги', '7');\n"
                            "INSERT INTO OKUN VALUES ('019300', 'Парикмахерские услуги', '8');\n"
                            "INSERT INTO OKUN VALUES ('019301', 'Стрижка волос простая', '4');\n"
                            "INSERT INTO OKUN VALUES ('022000', 'Ремонт обуви', '7');\n";

void setClipboardText(const std::string &text)
{
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

class ImportWindowPaste : public Fixture
{
protected:
    QTableView *grid() const { return child<QTableView>("GridPreview"); }
    QListView *problems() const { return child<QListView>("ListProblems"); }
    QString shownInput() const { return child<QLineEdit>("EditFile")->text(); }
    QString shownForm() const { return child<QLabel>("LabelForm")->text(); }

    void clickProblem(int row)
    {
        QListView *list = problems();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 0)).center());
    }

    // Ctrl+V with the focus on the preview, which is no text field.
    void pressCtrlV()
    {
        grid()->setFocus();
        QTest::keyClick(grid(), Qt::Key_V, Qt::ControlModifier);
    }
};

// The window pasting each case of a table; a case is named by its `name`.
template <typename Case>
class PasteCases : public ImportWindowPaste, public testing::WithParamInterface<Case>
{
};

template <typename Case>
    requires requires(const Case &c) { c.name; }
void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

template <typename Case>
std::string caseName(const testing::TestParamInfo<Case> &info)
{
    return info.param.name;
}

struct PastedForm
{
    const char *name;
    std::string text;
    QString form;
    // The line that the first problem's line shows; empty for SQL, whose problems name rows.
    QString firstProblemLine;
};

using ImportWindowPastedForm = PasteCases<PastedForm>;

TEST_P(ImportWindowPastedForm, IsReadAsAFileOfTheSameBytesAndWritesTheSameClassifier)
{
    const PastedForm &c = GetParam();
    // The same bytes from a file first, written: the rows the paste must give too.
    openAndWait("okun.input", c.text);
    ASSERT_NE(m_window->reading(), nullptr);
    click("ButtonWriteWithProblems");
    ASSERT_TRUE(waitIdle());
    const std::vector<fixtures::Entry> fromFile = importrun::viewerRows();
    ASSERT_EQ(fromFile.size(), 5u);

    setClipboardText(c.text);
    click("ButtonPaste");
    EXPECT_TRUE(m_window->busy());
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(shownInput(), clipboardName);
    EXPECT_EQ(shownForm().toStdString(), QString(QStringLiteral("Вид файла: ") + c.form).toStdString());
    ASSERT_EQ(grid()->model()->rowCount(), 5);
    EXPECT_EQ(grid()->model()->index(4, 2).data().toString(), QStringLiteral("Ремонт обуви"));
    ASSERT_EQ(problems()->model()->rowCount(), 2);
    EXPECT_TRUE(child<QPushButton>("ButtonWriteWithProblems")->isEnabled());
    // The text is mended where it was copied from and pasted again.
    EXPECT_TRUE(message().contains(QStringLiteral("«Вставить»"))) << message().toStdString();

    // The problem's line comes from the kept bytes, whatever the clipboard holds by now.
    setClipboardText("something else");
    clickProblem(0);
    if (!c.firstProblemLine.isEmpty()) {
        EXPECT_EQ(child<QLineEdit>("EditInputLine")->text(), c.firstProblemLine);
    }
    EXPECT_EQ(grid()->selectionModel()->selectedRows().size(), 1);

    // Written over the file's classifier, after asking about the paste: the same rows.
    click("ButtonWriteWithProblems");
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions[0].contains(QStringLiteral("из буфера обмена"))) << questions[0].toStdString();
    EXPECT_TRUE(message().contains(QStringLiteral("записан"))) << message().toStdString();
    EXPECT_EQ(importrun::viewerRows(), fromFile);
    EXPECT_TRUE(m_boxes.texts.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ImportWindowPastedForm,
    testing::Values(PastedForm{"PublishedText", twoProblemText, QStringLiteral("опубликованный текст"),
                               QStringLiteral("│019301│ 4│Стрижка волос простая                 │")},
                    PastedForm{"DelimitedTable", delimitedTable, QStringLiteral("поля с разделителями"),
                               QStringLiteral("019301;4;Стрижка волос простая")},
                    PastedForm{"Sql", sqlText, QStringLiteral("команды SQL"), QString()}),
    caseName<PastedForm>);

TEST_F(ImportWindowPaste, CtrlVPastesUnlessATextFieldHasTheFocus)
{
    setClipboardText(twoProblemText);
    auto *line = child<QLineEdit>("EditInputLine");
    line->setFocus();
    QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
    EXPECT_FALSE(m_window->busy());
    EXPECT_EQ(m_window->reading(), nullptr);
    EXPECT_TRUE(shownInput().isEmpty());

    pressCtrlV();
    EXPECT_TRUE(m_window->busy());
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(shownInput(), clipboardName);
    EXPECT_EQ(grid()->model()->rowCount(), 5);
    EXPECT_TRUE(m_boxes.texts.empty());
}

TEST_F(ImportWindowPaste, AChosenEncodingReadsTheKeptBytesAgain)
{
    setClipboardText(cleanText());
    click("ButtonPaste");
    ASSERT_TRUE(waitIdle());
    auto *combo = child<QComboBox>("ComboEncoding");
    EXPECT_TRUE(combo->isEnabled());
    EXPECT_EQ(combo->currentText(), QStringLiteral("utf-8"));
    ASSERT_EQ(grid()->model()->rowCount(), 5);

    // The clipboard changes; cp866 chosen: the kept UTF-8 bytes under other letters.
    setClipboardText(delimitedTable);
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_End); // koi8-r, the last
    ASSERT_TRUE(waitIdle());
    QTest::keyClick(combo, Qt::Key_Up);
    ASSERT_TRUE(waitIdle());
    ASSERT_NE(m_window->reading(), nullptr);
    EXPECT_EQ(m_window->reading()->encoding, TextEncoding::Cp866);
    EXPECT_EQ(m_window->reading()->form, SourceForm::PublishedText);
    EXPECT_EQ(shownInput(), clipboardName);
    ASSERT_EQ(grid()->model()->rowCount(), 5);
    const QString name = grid()->model()->index(0, 2).data().toString();
    EXPECT_FALSE(name.isEmpty());
    EXPECT_NE(name, QStringLiteral("Бытовые услуги"));

    // UTF-8 again: the same bytes as pasted, not what the clipboard holds now.
    QTest::keyClick(combo, Qt::Key_Home);
    ASSERT_TRUE(waitIdle());
    ASSERT_NE(m_window->reading(), nullptr);
    EXPECT_EQ(m_window->reading()->form, SourceForm::PublishedText);
    EXPECT_EQ(grid()->model()->index(0, 2).data().toString(), QStringLiteral("Бытовые услуги"));
    EXPECT_TRUE(m_boxes.texts.empty());
}

struct ClipboardContent
{
    const char *name;
    std::function<QMimeData *()> make;
    // Read: the entries shown; otherwise nothing is read and the message line says `told`.
    int rows;
    QString told;
};

using ImportWindowClipboard = PasteCases<ClipboardContent>;

TEST_P(ImportWindowClipboard, TextIsReadAndWithoutItTheMessageLineSaysWhy)
{
    const ClipboardContent &c = GetParam();
    QGuiApplication::clipboard()->setMimeData(c.make());
    click("ButtonPaste");
    ASSERT_TRUE(waitIdle());
    if (c.rows > 0) {
        EXPECT_EQ(shownInput(), clipboardName);
        EXPECT_EQ(grid()->model()->rowCount(), c.rows);
    } else {
        EXPECT_EQ(m_window->reading(), nullptr);
        EXPECT_TRUE(shownInput().isEmpty());
        EXPECT_TRUE(message().contains(c.told)) << message().toStdString();
        EXPECT_TRUE(child<QPushButton>("ButtonPaste")->isEnabled());
    }
    EXPECT_TRUE(m_boxes.texts.empty());
}

QMimeData *mime(const QString &text, const QString &html)
{
    auto *data = new QMimeData;
    if (!text.isNull())
        data->setText(text);
    if (!html.isNull())
        data->setHtml(html);
    return data;
}

const QString htmlTable = QStringLiteral("<table><tr><td>010000</td><td>2</td><td>Бытовые услуги</td></tr></table>");

INSTANTIATE_TEST_SUITE_P(
    Contents, ImportWindowClipboard,
    testing::Values(ClipboardContent{"Nothing", [] { return new QMimeData; }, 0, QStringLiteral("нет текста")},
                    ClipboardContent{"OnlyBlanks", [] { return mime(QStringLiteral(" \n\t\n"), QString()); }, 0,
                                     QStringLiteral("нет текста")},
                    ClipboardContent{"OnlyHtml", [] { return mime(QString(), htmlTable); }, 0, QStringLiteral("HTML")},
                    ClipboardContent{"HtmlAndBlanks", [] { return mime(QStringLiteral("  "), htmlTable); }, 0,
                                     QStringLiteral("HTML")},
                    ClipboardContent{"HtmlAndText",
                                     [] { return mime(QString::fromStdString(twoProblemText), htmlTable); }, 5, QString()}),
    caseName<ClipboardContent>);

TEST_F(ImportWindowPaste, APasteWhileAReadingRunsIsNotTakenAndAPastedReadingStopsWithCancel)
{
    std::ostringstream large;
    (void)writePublishedText(large, 300'000, 7);
    writeFile("large.txt", large.str());
    setClipboardText(twoProblemText);

    m_window->openFile(QStringLiteral("large.txt"));
    ASSERT_TRUE(m_window->busy());
    EXPECT_FALSE(child<QPushButton>("ButtonPaste")->isEnabled());
    pressCtrlV();
    m_window->paste();
    const QString file = shownInput();
    EXPECT_TRUE(file.endsWith(QStringLiteral("large.txt"))) << file.toStdString();
    ASSERT_TRUE(waitIdle());
    QCoreApplication::processEvents();
    ASSERT_NE(m_window->reading(), nullptr);
    EXPECT_GT(grid()->model()->rowCount(), 5);
    EXPECT_EQ(shownInput(), file);

    // A large text pasted is read with the progress bar, and «Отмена» stops it.
    setClipboardText(large.str());
    click("ButtonPaste");
    ASSERT_TRUE(m_window->busy());
    EXPECT_TRUE(child<QWidget>("PanelProgress")->isVisible());
    click("ButtonCancel");
    EXPECT_FALSE(m_window->busy());
    EXPECT_EQ(m_window->reading(), nullptr);
    EXPECT_TRUE(message().contains(QStringLiteral("«Вставить»"))) << message().toStdString();
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(m_boxes.texts.empty());
}

struct PastedFailure
{
    const char *name;
    std::string text;
    int encodingIndex; // chosen in «Кодировка» after the paste; -1: none
    QString told;
};

using ImportWindowPastedFailure = PasteCases<PastedFailure>;

TEST_P(ImportWindowPastedFailure, IsToldOfTheClipboardsText)
{
    const PastedFailure &c = GetParam();
    setClipboardText(c.text);
    click("ButtonPaste");
    ASSERT_TRUE(waitIdle());
    if (c.encodingIndex >= 0) {
        auto *combo = child<QComboBox>("ComboEncoding");
        combo->setCurrentIndex(c.encodingIndex);
        emit combo->activated(c.encodingIndex);
        ASSERT_TRUE(waitIdle());
    }
    EXPECT_EQ(m_window->reading(), nullptr);
    EXPECT_TRUE(message().contains(QStringLiteral("буфер"))) << message().toStdString();
    EXPECT_TRUE(message().contains(c.told)) << message().toStdString();
    EXPECT_FALSE(message().contains(QStringLiteral("Файл"))) << message().toStdString();
    EXPECT_TRUE(m_boxes.texts.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ImportWindowPastedFailure,
    // In windows-1251 the byte 0x98, the second of "И" in UTF-8, is no character.
    testing::Values(PastedFailure{"NotTextInTheChosenEncoding", cleanText() + "│019303│ 5│Игра\n", 1,
                                  QStringLiteral("«Кодировка»")},
                    PastedFailure{"NoEntries", "Список услуг будет позже.\n", -1, QStringLiteral("нет ни одной записи")}),
    caseName<PastedFailure>);

} // namespace
