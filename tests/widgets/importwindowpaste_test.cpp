// The import window reading what the clipboard holds: each form of text pasted as if opened from
// a file, its bytes kept for «Кодировка» and for the problems' lines, «Загрузить» writing what a
// file of the same bytes writes; a table copied from a browser read from its HTML, its text when
// the HTML gives nothing, and without the text copied after the table; a clipboard with
// neither, and a paste while a reading runs.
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
    // Read: the entries shown, in the form `form`; otherwise nothing is shown and the message
    // line says `told`, and the clipboard's name is shown only when something was read.
    int rows;
    QString form;
    QString told;
    bool taken = false;
};

using ImportWindowClipboard = PasteCases<ClipboardContent>;

TEST_P(ImportWindowClipboard, HtmlThenTextIsReadAndWithoutEitherTheMessageLineSaysWhy)
{
    const ClipboardContent &c = GetParam();
    QGuiApplication::clipboard()->setMimeData(c.make());
    click("ButtonPaste");
    ASSERT_TRUE(waitIdle());
    if (c.rows > 0) {
        EXPECT_EQ(shownInput(), clipboardName);
        EXPECT_EQ(grid()->model()->rowCount(), c.rows);
        EXPECT_EQ(shownForm(), QStringLiteral("Вид файла: ") + c.form);
        // «Кодировка» reads again the bytes that were read, the HTML or the text.
        QGuiApplication::clipboard()->clear();
        auto *combo = child<QComboBox>("ComboEncoding");
        emit combo->activated(combo->currentIndex());
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(grid()->model()->rowCount(), c.rows);
        EXPECT_EQ(shownForm(), QStringLiteral("Вид файла: ") + c.form);
    } else {
        EXPECT_EQ(m_window->reading(), nullptr);
        EXPECT_EQ(shownInput(), c.taken ? clipboardName : QString());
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
// What an editor puts beside plain text: markup with no table.
const QString htmlText = QStringLiteral("<html><body><p>Список услуг</p></body></html>");
const QString page = QStringLiteral("веб-страница");
const QString published = QStringLiteral("опубликованный текст");

INSTANTIATE_TEST_SUITE_P(
    Contents, ImportWindowClipboard,
    testing::Values(ClipboardContent{"Nothing", [] { return new QMimeData; }, 0, {}, QStringLiteral("нет текста")},
                    ClipboardContent{"OnlyBlanks", [] { return mime(QStringLiteral(" \n\t\n"), QString()); }, 0, {},
                                     QStringLiteral("нет текста")},
                    ClipboardContent{"BlankHtmlAndBlanks", [] { return mime(QStringLiteral(" "), QStringLiteral(" \n")); }, 0,
                                     {}, QStringLiteral("нет текста")},
                    ClipboardContent{"OnlyHtml", [] { return mime(QString(), htmlTable); }, 1, page, {}},
                    ClipboardContent{"HtmlAndBlanks", [] { return mime(QStringLiteral("  "), htmlTable); }, 1, page, {}},
                    ClipboardContent{"HtmlTableAndText", [] { return mime(QString::fromStdString(twoProblemText), htmlTable); },
                                     1, page, {}},
                    ClipboardContent{"HtmlWithoutATableAndText",
                                     [] { return mime(QString::fromStdString(twoProblemText), htmlText); }, 5, published, {}},
                    ClipboardContent{"HtmlWithoutATableAlone", [] { return mime(QString(), htmlText); }, 0, {},
                                     QStringLiteral("В разметке веб-страницы (HTML) из буфера обмена нет ни одной записи"), true},
                    ClipboardContent{"NeitherWithEntries",
                                     [] { return mime(QStringLiteral("Список услуг будет позже."), htmlText); }, 0, {},
                                     QStringLiteral("В тексте из буфера обмена нет ни одной записи"), true}),
    caseName<ClipboardContent>);

// The page's table as a browser copies it, part of its page: no <html> and no table first, and a
// meta that names the page's own encoding, which Qt has already decoded; and 019302's control
// number wrong. The text beside it is something else.
QMimeData *browserCopy()
{
    std::string page = fixtures::pageText("windows-1251");
    const std::string right = "<TR><TD>019302<TD>9<TD>";
    page.replace(page.find(right), right.size(), "<TR><TD>019302<TD>4<TD>");
    const std::size_t from = page.find("<H1>");
    const std::string fragment = "<span>Общероссийский классификатор</span>\n"
                                 "<meta http-equiv=\"content-type\" content=\"text/html; charset=windows-1251\">\n"
        + page.substr(from, page.find("<FORM") - from);
    return mime(QStringLiteral("Список услуг будет позже."), QString::fromStdString(fragment));
}

TEST_F(ImportWindowPaste, ATableCopiedFromABrowserIsReadFromItsHtmlAndItsBytesAreKept)
{
    QGuiApplication::clipboard()->setMimeData(browserCopy());
    pressCtrlV();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(shownInput(), clipboardName);
    EXPECT_EQ(shownForm(), QStringLiteral("Вид файла: веб-страница"));
    auto *combo = child<QComboBox>("ComboEncoding");
    EXPECT_EQ(combo->currentText(), QStringLiteral("utf-8"));
    const std::vector<fixtures::Entry> &expected = fixtures::expectedEntries();
    ASSERT_EQ(grid()->model()->rowCount(), static_cast<int>(expected.size()));
    for (int row = 0; row < grid()->model()->rowCount(); ++row) {
        EXPECT_EQ(grid()->model()->index(row, 0).data().toString().toStdString(), expected[static_cast<std::size_t>(row)].code);
        EXPECT_EQ(grid()->model()->index(row, 2).data().toString().toStdString(), expected[static_cast<std::size_t>(row)].name);
    }
    // The problem's line is the kept HTML's, whatever the clipboard holds by now.
    ASSERT_EQ(problems()->model()->rowCount(), 1);
    setClipboardText(delimitedTable);
    clickProblem(0);
    EXPECT_EQ(child<QLineEdit>("EditInputLine")->text(),
              QStringLiteral("<TR><TD>019302<TD>4<TD><SPAN class=x>Стрижка волос</SPAN> &#1084;одельная"));

    // Another encoding reads the kept HTML again, as a page still; UTF-8 gives the names back.
    combo->setCurrentIndex(2);
    emit combo->activated(2);
    ASSERT_TRUE(waitIdle());
    ASSERT_NE(m_window->reading(), nullptr);
    EXPECT_EQ(m_window->reading()->encoding, TextEncoding::Cp866);
    EXPECT_EQ(shownForm(), QStringLiteral("Вид файла: веб-страница"));
    ASSERT_EQ(grid()->model()->rowCount(), static_cast<int>(expected.size()));
    EXPECT_NE(grid()->model()->index(0, 2).data().toString().toStdString(), expected[0].name);
    combo->setCurrentIndex(0);
    emit combo->activated(0);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(grid()->model()->index(0, 2).data().toString().toStdString(), expected[0].name);
    EXPECT_TRUE(m_boxes.texts.empty());
}

// A browser's copy as text: the page's words before the table and after it, the cells split by
// tabs. Pasted, the text around the table is no problem; in a file, what follows the table is.
TEST_F(ImportWindowPaste, TheTextABrowserCopiesAroundATableIsNoProblem)
{
    const std::string copied = "Общероссийский классификатор услуг населению ОК 002-93\n"
                               "Принят и введен в действие постановлением Госстандарта России\n"
                               "\n"
                               "Код\tКЧ\tНаименование услуги\n"
                               "010000\t2\tБытовые услуги\n"
                               "019000\t7\tПрочие услуги\n"
                               "019300\t8\tПарикмахерские услуги\n"
                               "019301\t3\tСтрижка волос простая\n"
                               "019302\t9\tСтрижка волос модельная\n"
                               "\n"
                               "Источник: справочная система\n"
                               "© 2003 Все права защищены\n";
    setClipboardText(copied);
    click("ButtonPaste");
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(shownForm(), QStringLiteral("Вид файла: опубликованный текст"));
    EXPECT_EQ(grid()->model()->rowCount(), 5);
    EXPECT_EQ(grid()->model()->index(4, 2).data().toString(), QStringLiteral("Стрижка волос модельная"));
    EXPECT_EQ(problems()->model()->rowCount(), 0);
    EXPECT_TRUE(child<QPushButton>("ButtonWrite")->isEnabled());

    openAndWait("copied.txt", copied);
    EXPECT_EQ(grid()->model()->rowCount(), 5);
    ASSERT_EQ(problems()->model()->rowCount(), 2);
    EXPECT_TRUE(problems()->model()->index(0, 0).data().toString().startsWith(QStringLiteral("Строка 11: ")));
    EXPECT_TRUE(m_boxes.texts.empty());
}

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
