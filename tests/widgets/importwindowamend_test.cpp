// The import window on an amendment of the classifier: its changes shown against the classifier
// the window writes, with the old name beside the new, its problems with their lines, and
// «Применить изменения» applying it whole, as okunmkdb --amend does, or not at all.
#include "import/entrychecks.h"
#include "tests/support/generator.h"
#include "tests/support/importrun.h"
#include "tests/support/importwindowfixture.h"
#include "ui/import/importmessages.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QLabel>
#include <QGuiApplication>
#include <QListView>
#include <QListWidget>
#include <QMimeData>

#include <filesystem>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace importwindow;
namespace fs = std::filesystem;

namespace {

std::string contrOf(const std::string &code) { return std::string(1, static_cast<char>('0' + controlNumber(code))); }

fixtures::Entry entry(const std::string &code, const std::string &name) { return {code, contrOf(code), name}; }

const std::vector<fixtures::Entry> classifier{
    entry("010000", "Бытовые услуги"),  entry("011000", "Ремонт обуви"),   entry("011100", "Ремонт обуви мелкий"),
    entry("011102", "Замена каблука"),  entry("011103", "Замена набоек"),  entry("019000", "Прочие услуги"),
    entry("019300", "Разные услуги"),
};

// An amendment with its title on line 1 and its rows from line 5 on, "RUBRIC;CODE;CONTR;NAME" each.
std::string amendmentText(const std::vector<std::string> &rows)
{
    std::string text = "Изменение N 15/2015 ОКУН Общероссийский классификатор услуг населению\n"
                       "(принято и введено в действие 22.07.2015)\n\n"
                       "Рубрика;Код;КЧ;Наименование\n";
    for (const std::string &row : rows)
        text += row + '\n';
    return text;
}

const std::string changeRow = "И;011102;;Замена набойки";
const std::string includeRow = "В;019305;" + contrOf("019305") + ";Новая услуга";
const std::string annulRow = "А;011103;;";

class ImportWindowAmending : public Fixture
{
protected:
    // The classifier in the place the window writes to; returns its bytes.
    std::string makeClassifier(const std::vector<fixtures::Entry> &entries)
    {
        std::string sql = "CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);";
        for (const fixtures::Entry &e : entries)
            sql += "INSERT INTO OKUN VALUES ('" + e.code + "', '" + e.name + "', '" + e.contr + "');";
        std::error_code error;
        fs::remove("BASE/okun.db", error);
        m_dir.makeDatabase(sql);
        return TestDir::readFile("BASE/okun.db");
    }

    [[nodiscard]] QStringList changes() const
    {
        QStringList shown;
        auto *list = child<QListWidget>("ListChanges");
        for (int row = 0; row < list->count(); ++row)
            shown.push_back(list->item(row)->text());
        return shown;
    }

    [[nodiscard]] QStringList problems() const
    {
        QStringList shown;
        QAbstractItemModel *model = child<QListView>("ListProblems")->model();
        for (int row = 0; row < model->rowCount(); ++row)
            shown.push_back(model->index(row, 0).data().toString());
        return shown;
    }
};

struct ChangeCase
{
    const char *name;
    std::string row;
    QString shown;
};

void PrintTo(const ChangeCase &c, std::ostream *out) { *out << c.name; }

class ImportWindowAmendingRubrics : public ImportWindowAmending, public testing::WithParamInterface<ChangeCase>
{
};

// Each rubric is shown as it changes the classifier: И with the old name beside the new, В with
// its name, А with the name that goes.
TEST_P(ImportWindowAmendingRubrics, TheChangeIsShownAgainstTheClassifier)
{
    makeClassifier(classifier);
    openAndWait("amendment.txt", amendmentText({GetParam().row}));
    ASSERT_NE(m_window->amendment(), nullptr) << message().toStdString();
    EXPECT_EQ(changes(), QStringList{GetParam().shown});
    EXPECT_EQ(problems(), QStringList());
    EXPECT_TRUE(child<QListWidget>("ListChanges")->isVisible());
    EXPECT_FALSE(child<QWidget>("GridPreview")->isVisible());
    EXPECT_TRUE(child<QPushButton>("ButtonApply")->isDefault());
    EXPECT_TRUE(child<QPushButton>("ButtonApply")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("ButtonWrite")->isVisible());
    EXPECT_TRUE(message().contains(QStringLiteral("«Применить изменения»"))) << message().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    EachRubric, ImportWindowAmendingRubrics,
    testing::Values(ChangeCase{"Change", changeRow, QStringLiteral("И 011102: Замена каблука → Замена набойки")},
                    ChangeCase{"Include", includeRow, QStringLiteral("В 019305: Новая услуга")},
                    ChangeCase{"Annul", annulRow, QStringLiteral("А 011103: Замена набоек")}),
    [](const testing::TestParamInfo<ChangeCase> &info) { return std::string(info.param.name); });

// A problem is shown with its line; a click shows the line and the change it is about, and only
// «Применить с ошибками» applies the rest.
TEST_F(ImportWindowAmending, AProblemIsShownWithItsLine)
{
    const std::string original = makeClassifier(classifier);
    const std::string repeated = "В;011102;" + contrOf("011102") + ";Замена каблука";
    openAndWait("amendment.txt", amendmentText({includeRow, repeated}));
    ASSERT_NE(m_window->amendment(), nullptr) << message().toStdString();
    EXPECT_EQ(problems(), QStringList{QStringLiteral("Строка 6: В 011102: такой код в справочнике уже есть")});
    auto *list = child<QListView>("ListProblems");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    EXPECT_EQ(child<QLineEdit>("EditInputLine")->text(), QString::fromStdString(repeated));
    EXPECT_EQ(child<QListWidget>("ListChanges")->currentRow(), 1);

    EXPECT_TRUE(child<QPushButton>("ButtonApplyWithProblems")->isEnabled());
    click("ButtonApply");
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(message().contains(QStringLiteral("«Применить с ошибками»"))) << message().toStdString();
    EXPECT_EQ(TestDir::readFile("BASE/okun.db"), original);
}

// The same amendment as a page's table, "RUBRIC;CODE;CONTR;NAME" a row: its title in a heading,
// a menu table before it and a footer table after.
std::string amendmentPage(const std::vector<std::string> &rows)
{
    std::string page = "<html><head><meta charset=\"utf-8\"></head><body>\n"
                       "<table><tr><td><a href=\"/\">Главная</a></td><td>Документы</td></tr></table>\n"
                       "<h2>Изменение N 15/2015 ОКУН Общероссийский классификатор услуг населению</h2>\n"
                       "<p>(принято и введено в действие 22.07.2015)</p>\n"
                       "<table>\n<tr><th>Рубрика</th><th>Код</th><th>КЧ</th><th>Наименование</th></tr>\n";
    for (const std::string &row : rows) {
        page += "<tr>";
        for (std::size_t start = 0, end = 0; end != std::string::npos; start = end + 1) {
            end = row.find(';', start);
            page += "<td>" + row.substr(start, end == std::string::npos ? end : end - start) + "</td>";
        }
        page += "</tr>\n";
    }
    return page + "</table>\n<table><tr><td>&copy; Справочная система</td></tr></table>\n</body></html>\n";
}

enum class AmendmentForm { Text, Page };

struct ApplyCase
{
    const char *name;
    bool pasted;
    AmendmentForm form = AmendmentForm::Text;
};

void PrintTo(const ApplyCase &c, std::ostream *out) { *out << c.name; }

class ImportWindowApplying : public ImportWindowAmending, public testing::WithParamInterface<ApplyCase>
{
};

// «Применить изменения» writes what okunmkdb --amend writes from the same amendment, whether it
// came from a file or the clipboard.
TEST_P(ImportWindowApplying, TheAmendedClassifierIsWhatOkunmkdbWrites)
{
    const std::string original = makeClassifier(classifier);
    const std::vector<std::string> rows{changeRow, includeRow, annulRow};
    const bool page = GetParam().form == AmendmentForm::Page;
    const std::string text = page ? amendmentPage(rows) : amendmentText(rows);
    const QString file = page ? QStringLiteral("amendment.html") : QStringLiteral("amendment.txt");
    importrun::writeFile(file.toStdString(), text);
    if (GetParam().pasted && page) {
        // A browser's copy: the table's HTML, and beside it a text that is no amendment.
        auto *data = new QMimeData;
        data->setHtml(QString::fromStdString(text));
        data->setText(QStringLiteral("Главная Документы"));
        QGuiApplication::clipboard()->setMimeData(data);
        click("ButtonPaste");
    } else if (GetParam().pasted) {
        QGuiApplication::clipboard()->setText(QString::fromStdString(text));
        click("ButtonPaste");
    } else {
        m_window->openFile(file);
    }
    ASSERT_TRUE(waitIdle());
    ASSERT_NE(m_window->amendment(), nullptr) << message().toStdString();
    click("ButtonApply");
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(message().startsWith(QStringLiteral("Изменения применены"))) << message().toStdString();
    EXPECT_FALSE(child<QPushButton>("ButtonApply")->isEnabled());
    const std::vector<fixtures::Entry> byWindow = importrun::viewerRows();
    EXPECT_EQ(byWindow, (std::vector<fixtures::Entry>{classifier[0], classifier[1], classifier[2],
                                                      entry("011102", "Замена набойки"), classifier[5], classifier[6],
                                                      entry("019305", "Новая услуга")}));

    importrun::writeFile("BASE/okun.db", original);
    ASSERT_EQ(importrun::exitCodeOf(importrun::startProgram(OKUN_MKDB, {"--amend", file.toStdString(), "BASE/okun.db"})), 0)
        << TestDir::readFile("okunmkdb.err");
    EXPECT_EQ(importrun::viewerRows(), byWindow);
}

INSTANTIATE_TEST_SUITE_P(FileOrClipboard, ImportWindowApplying,
                         testing::Values(ApplyCase{"File", false}, ApplyCase{"Clipboard", true}),
                         [](const testing::TestParamInfo<ApplyCase> &info) { return std::string(info.param.name); });
#ifdef OKUN_PAGES
INSTANTIATE_TEST_SUITE_P(PageOrClipboardHtml, ImportWindowApplying,
                         testing::Values(ApplyCase{"SavedPage", false, AmendmentForm::Page},
                                         ApplyCase{"ClipboardHtml", true, AmendmentForm::Page}),
                         [](const testing::TestParamInfo<ApplyCase> &info) { return std::string(info.param.name); });
#endif

// With no classifier yet the window says so, and nothing can be applied.
TEST_F(ImportWindowAmending, WithoutAClassifierNothingIsApplied)
{
    openAndWait("amendment.txt", amendmentText({changeRow}));
    ASSERT_NE(m_window->amendment(), nullptr) << message().toStdString();
    EXPECT_TRUE(message().contains(QStringLiteral("ещё нет"))) << message().toStdString();
    EXPECT_FALSE(child<QPushButton>("ButtonApply")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("ButtonApplyWithProblems")->isEnabled());
    EXPECT_FALSE(fs::exists("BASE/okun.db"));
}

// An apply that fails leaves the classifier byte for byte: here the classifier has changed since
// the amendment was shown, and no longer has the code it changes.
TEST_F(ImportWindowAmending, AFailedApplyLeavesTheClassifierAsItWas)
{
    makeClassifier(classifier);
    openAndWait("amendment.txt", amendmentText({changeRow}));
    ASSERT_NE(m_window->amendment(), nullptr) << message().toStdString();
    ASSERT_TRUE(m_window->amendment()->problems.empty());
    const std::string other = makeClassifier({classifier[0], classifier[1], classifier[2]});
    click("ButtonApply");
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(message().startsWith(QStringLiteral("Изменения не применены"))) << message().toStdString();
    EXPECT_EQ(TestDir::readFile("BASE/okun.db"), other);
}

// «Отмена» while a large classifier is being amended: the window says that nothing was applied,
// and the classifier stays byte for byte, with nothing left beside it.
TEST_F(ImportWindowAmending, CancelDuringAnApplyLeavesTheClassifierByteForByte)
{
    std::ostringstream unused;
    const std::vector<GeneratedEntry> entries = writePublishedText(unused, 300'000, 5);
    std::string sql = "BEGIN; CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);";
    for (const GeneratedEntry &e : entries)
        sql += "INSERT INTO OKUN VALUES ('" + e.code + "', '" + e.name + "', '" + e.contr + "');";
    m_dir.makeDatabase(sql + "COMMIT;");
    const std::string old = TestDir::readFile("BASE/okun.db");
    openAndWait("amendment.txt", amendmentText({"И;" + entries[5].code + ";;Новое наименование"}));
    ASSERT_NE(m_window->amendment(), nullptr) << message().toStdString();
    ASSERT_TRUE(m_window->amendment()->problems.empty());

    click("ButtonApply");
    ASSERT_TRUE(m_window->busy()) << "the apply ended before «Отмена» could be pressed";
    EXPECT_EQ(child<QLabel>("LabelProgress")->text(), QStringLiteral("Применение изменений:"));
    click("ButtonCancel");
    EXPECT_FALSE(m_window->busy());
    EXPECT_TRUE(message().startsWith(QStringLiteral("Изменения не применены"))) << message().toStdString();
    EXPECT_TRUE(child<QPushButton>("ButtonApply")->isEnabled());

    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(TestDir::readFile("BASE/okun.db") == old) << "the classifier has changed";
    EXPECT_EQ(importrun::databaseFolder(), std::set<std::string>{"okun.db"});
}

} // namespace

namespace {

struct WordingCase
{
    const char *name;
    AmendmentProblem problem;
    QString shown;
};

void PrintTo(const WordingCase &c, std::ostream *out) { *out << c.name; }

class AmendmentProblemWording : public testing::TestWithParam<WordingCase>
{
};

// Each problem is told in Russian with its own facts: the code, the value and the number it is about.
TEST_P(AmendmentProblemWording, TheProblemIsToldWithItsFacts)
{
    EXPECT_EQ(amendmentProblemText(GetParam().problem), GetParam().shown);
}

using Kind = AmendmentProblem::Kind;

INSTANTIATE_TEST_SUITE_P(
    Kinds, AmendmentProblemWording,
    testing::Values(
        WordingCase{"WrongControlNumber",
                    {.kind = Kind::WrongControlNumber, .code = "011102", .value = "7", .expected = "9"},
                    QStringLiteral("контрольное число 011102 — «7», по коду должно быть 9")},
        WordingCase{"NoSection",
                    {.kind = Kind::NoSection, .code = "029001", .value = "020000"},
                    QStringLiteral("029001 без раздела 020000")},
        WordingCase{"KeepsEntries",
                    {.kind = Kind::KeepsEntries, .code = "011000", .value = "011100"},
                    QStringLiteral("А 011000: под ним остаётся 011100")},
        WordingCase{"CodeRepeated",
                    {.kind = Kind::CodeRepeated, .code = "011102", .otherLine = 5},
                    QStringLiteral("011102 уже изменён в строке 5")},
        WordingCase{"AppliedBefore",
                    {.kind = Kind::AppliedBefore, .value = "15/2015"},
                    QStringLiteral("изменение 15/2015 к этому справочнику уже применено")}),
    [](const testing::TestParamInfo<WordingCase> &info) { return std::string(info.param.name); });

} // namespace
