// The import window reading: what it shows of a file (the form, the encoding, the entries, the
// problems with their lines), the ways a file comes in, what it says when a file cannot be
// read, a reading stopped with «Отмена», and what assistive technology reads of it.
#include "tests/support/generator.h"
#include "tests/support/importrun.h"
#include "tests/support/importwindowfixture.h"
#include "tests/support/shownlabel.h"
#include "ui/import/importmessages.h"
#include "ui/import/problemlistmodel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QComboBox>
#include <QDropEvent>
#include <QHelpEvent>
#include <QHeaderView>
#include <QListView>
#include <QMimeData>
#include <QRegularExpression>
#include <QTableView>
#include <QToolTip>
#include <QUrl>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <string_view>

using namespace importwindow;

namespace {

// The readings are checked from outside: widgets are found by object name, lists are read through
// their models, and input arrives as mouse clicks and key presses. The two parameterised fixtures
// further down derive from this class, so a helper changed here changes their tests as well.
class ImportWindowReading : public Fixture
{
protected:
    QTableView *grid() const { return child<QTableView>("GridPreview"); }
    QListView *problems() const { return child<QListView>("ListProblems"); }

    // Clicks the middle of a problem's row. visualRect answers in viewport coordinates, and an
    // item view takes its mouse events on the viewport, so the click goes there and not to the
    // list itself. The row has to exist and be scrolled into view, or the point does not lie on
    // it.
    void clickProblem(int row)
    {
        QListView *list = problems();
        const QRect cell = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    }

    // Zero-based rows of the preview, in the order the selection model gives them. selectedRows()
    // counts a row only when all its columns are selected, so one selected cell gives an empty
    // vector. Comparing with a one-element vector therefore checks both that the whole entry is
    // selected and that nothing else is.
    std::vector<int> selectedRows() const
    {
        std::vector<int> rows;
        for (const QModelIndex &index : grid()->selectionModel()->selectedRows())
            rows.push_back(index.row());
        return rows;
    }

    // Nothing is shown as read: no entries, no problems, no counts, and a new file may be opened.
    void expectNothingShown() const
    {
        // A null reading is how the window says it holds no file's result. The checks here are
        // EXPECTs, so one leftover does not hide the others.
        EXPECT_EQ(m_window->reading(), nullptr);
        EXPECT_EQ(grid()->model()->rowCount(), 0);
        EXPECT_EQ(problems()->model()->rowCount(), 0);
        EXPECT_EQ(child<QLabel>("LabelCounts")->text(), QStringLiteral("Записей: —"));
        EXPECT_EQ(child<QLabel>("LabelForm")->text(), QStringLiteral("Вид файла: —"));
        EXPECT_TRUE(child<QPushButton>("ButtonOpen")->isEnabled());
        EXPECT_FALSE(child<QPushButton>("ButtonWrite")->isEnabled());
        // isVisible() is also false for a child of a hidden window, so this line says something
        // only while the window itself is shown.
        EXPECT_FALSE(child<QWidget>("PanelProgress")->isVisible());
    }
};

TEST_F(ImportWindowReading, ShowsTheEntriesAndTheProblemsAndAClickedProblemsLineAndEntry)
{
    // The model tester's complaints arrive as warnings.
    static QStringList complaints;
    // The list is static because a Qt message handler is a plain function pointer, so the lambda
    // may not capture anything. A static outlives the test, so it is emptied here in case the test
    // is repeated in one process.
    complaints.clear();
    // While this handler is in place, messages of other categories are dropped and not passed on
    // to the previous one.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &text) {
        if (context.category && std::string_view(context.category) == "qt.modeltest")
            complaints.append(text);
    });
    // The testers are attached before the file is opened, so they watch the models change from
    // empty to filled and not just the final state. Warning mode makes them report through the
    // handler above instead of ending the process.
    QAbstractItemModelTester entriesTester(grid()->model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    QAbstractItemModelTester problemsTester(problems()->model(), QAbstractItemModelTester::FailureReportingMode::Warning);

    openAndWait("okun.txt", twoProblemText);
    EXPECT_EQ(child<QLabel>("LabelForm")->text(), QStringLiteral("Вид файла: опубликованный текст"));
    EXPECT_EQ(child<QComboBox>("ComboEncoding")->currentText(), QStringLiteral("utf-8"));
    EXPECT_EQ(child<QLabel>("LabelCounts")->text(), QStringLiteral("Записей: 5, ошибок: 2"));
    EXPECT_TRUE(message().contains(QStringLiteral("«Загрузить с ошибками»"))) << message().toStdString();

    // The preview: every entry, titled as the viewer's grid titles its columns.
    const QAbstractItemModel &entries = *grid()->model();
    const QStringList titles{QStringLiteral("Код"), QStringLiteral("Контр. число"), QStringLiteral("Наименование")};
    ASSERT_EQ(entries.columnCount(), 3);
    for (int column = 0; column < 3; ++column)
        EXPECT_EQ(entries.headerData(column, Qt::Horizontal).toString(), titles[column]);
    // An ASSERT, because the loop below indexes twoProblemRows by the model's rows and would run
    // past its end if the model had more.
    ASSERT_EQ(entries.rowCount(), static_cast<int>(twoProblemRows.size()));
    for (int row = 0; row < entries.rowCount(); ++row) {
        const Row &expected = twoProblemRows[static_cast<std::size_t>(row)];
        EXPECT_EQ(entries.index(row, 0).data().toString().toStdString(), expected.code);
        EXPECT_EQ(entries.index(row, 1).data().toString().toStdString(), expected.contr);
        EXPECT_EQ(entries.index(row, 2).data().toString().toStdString(), expected.name);
    }

    // The problems in line order, each with its line, in the window's own words.
    const QAbstractItemModel &list = *problems()->model();
    // Checked before the indexes are used: an invalid index gives empty data, which would fail
    // with a less telling message.
    ASSERT_EQ(list.rowCount(), 2);
    EXPECT_EQ(list.index(0, 0).data().toString(), QStringLiteral("Строка 11: контрольное число 019301 — «4», по коду должно быть 3"));
    EXPECT_EQ(list.index(1, 0).data().toString(), QStringLiteral("Строка 12: 022000 без раздела 020000"));

    // A click on a problem shows its line of the input and selects its entry; another moves both.
    auto *line = child<QLineEdit>("EditInputLine");
    clickProblem(1);
    EXPECT_EQ(line->text(), QStringLiteral("│022000│ 7│Ремонт обуви                          │"));
    EXPECT_EQ(selectedRows(), std::vector<int>{4});
    clickProblem(0);
    EXPECT_EQ(line->text(), QStringLiteral("│019301│ 4│Стрижка волос простая                 │"));
    EXPECT_EQ(selectedRows(), std::vector<int>{3});
    // After the user has moved in the preview, the same problem clicked again selects its entry again.
    grid()->selectRow(0);
    // Problem 0 is already the list's current item, so this click changes nothing in the list.
    // Selection that followed just changes of the current item would stay on row 0 of the preview;
    // the click itself has to bring row 3 back.
    clickProblem(0);
    EXPECT_EQ(selectedRows(), std::vector<int>{3});

    // The previous handler goes back before the complaints are judged. By now the testers have
    // seen the load and the clicks.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(complaints.isEmpty()) << complaints.join(u'\n').toStdString();
    EXPECT_TRUE(m_boxes.texts.empty());
}

TEST_F(ImportWindowReading, AProblemOnAPagesLongLineNamesItsByteAndAClickFindsItsRowAndItsEntry)
{
    std::string page = fixtures::pageText("utf-8");
    // Each search starts again at the same position, because the erase has moved the following
    // text there. Starting further on would miss a second line break standing directly after the
    // first.
    for (std::size_t at = page.find("\r\n"); at != std::string::npos; at = page.find("\r\n", at))
        page.erase(at, 2);
    const std::string right = "<TR><TD>019302<TD>9<TD>";
    const std::size_t row = page.find(right);
    // Right and wrong rows are both 23 bytes long, differing in one digit, so the replacement
    // shifts nothing and `row` remains the offset of the row in the finished page.
    page.replace(row, right.size(), "<TR><TD>019302<TD>4<TD>");
    openAndWait("saved.html", page);

    const QAbstractItemModel &list = *problems()->model();
    ASSERT_EQ(list.rowCount(), 1);
    // `row` counts from zero and the byte shown to the user from one: a row at offset 400 is
    // reported as byte 401.
    EXPECT_EQ(list.index(0, 0).data().toString(),
              QStringLiteral("Строка 1, байт %1: контрольное число 019302 — «4», по коду должно быть 9").arg(row + 1));
    // Every entry stands on line 1: the click selects the one at the problem's byte, and the
    // line is shown from there.
    clickProblem(0);
    EXPECT_EQ(selectedRows(), std::vector<int>{4});
    // The cursor counts UTF-16 units while `row` counts bytes, so the text before the row is
    // decoded first and its length taken. A Cyrillic letter is two bytes in UTF-8 but one cursor
    // step; comparing with `row` directly would overshoot by one for each such letter.
    EXPECT_EQ(child<QLineEdit>("EditInputLine")->cursorPosition(), QString::fromStdString(page.substr(0, row)).size());
}

// The recognised encoding is checked first, then two wrong ones are chosen by hand. One cannot
// decode the bytes at all and must clear the window; the other decodes them into wrong letters and
// must still give a reading.
TEST_F(ImportWindowReading, AChosenEncodingReadsTheFileAgainAtOnce)
{
    // The clean entries in windows-1251: every Cyrillic letter of it one byte.
    std::string bytes;
    for (const QChar c : QString::fromStdString(cleanText())) {
        // The letters А to я are one unbroken run in both tables, so a shift is enough: Б, U+0411,
        // becomes 0x411 - 0x410 + 0xC0 = 0xC1, and я, U+044F, becomes 0xFF. Ё and ё lie outside
        // the run and are set one by one in the next branch.
        if (c >= QChar(0x0410) && c <= QChar(0x044F))
            bytes += static_cast<char>(c.unicode() - 0x0410 + 0xC0);
        else if (c == QChar(0x0401) || c == QChar(0x0451))
            bytes += c == QChar(0x0401) ? '\xA8' : '\xB8';
        else if (c.unicode() < 0x80)
            bytes += static_cast<char>(c.unicode());
        else if (c == QChar(0x2502))
            bytes += '|'; // the box characters, as a text saved in 1251 draws them
        else if (c == QChar(0x2500))
            bytes += '-';
        else
            bytes += '+';
    }
    openAndWait("okun1251.txt", bytes);
    auto *combo = child<QComboBox>("ComboEncoding");
    // Nothing has been chosen yet, so this is the encoding the window recognised from the bytes.
    EXPECT_EQ(combo->currentText(), QStringLiteral("windows-1251"));
    ASSERT_EQ(grid()->model()->rowCount(), 5);
    EXPECT_EQ(grid()->model()->index(0, 2).data().toString(), QStringLiteral("Бытовые услуги"));

    // UTF-8 chosen: the bytes are not UTF-8, and the window names the list to choose from.
    combo->setFocus();
    // Home on a closed combo box picks the first item, as a user at the keyboard would. A key
    // press makes the combo box emit its activated signal, which setting the index from code does
    // not.
    QTest::keyClick(combo, Qt::Key_Home);
    ASSERT_TRUE(waitIdle());
    // The entries of the earlier, good reading must be gone too: a preview left from windows-1251
    // beside a message about UTF-8 would mislead.
    expectNothingShown();
    EXPECT_TRUE(message().contains(QStringLiteral("«Кодировка»"))) << message().toStdString();
    EXPECT_TRUE(message().contains(QStringLiteral("okun1251.txt"))) << message().toStdString();

    // cp866 chosen (the item before the last): read again, the names under other letters.
    QTest::keyClick(combo, Qt::Key_End);
    // End picks koi8-r, the last item, and that starts a reading of its own. It is waited for so
    // that the next key meets an idle window.
    ASSERT_TRUE(waitIdle());
    QTest::keyClick(combo, Qt::Key_Up);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(combo->currentText(), QStringLiteral("cp866"));
    ASSERT_NE(m_window->reading(), nullptr);
    EXPECT_EQ(m_window->reading()->encoding, TextEncoding::Cp866);
    // Entries are looked up by code because digits are the same byte in all these encodings, while
    // names change. match() stops at the first hit by default, so a size of 1 means the code was
    // found, not that it occurs once.
    const QModelIndexList found = grid()->model()->match(grid()->model()->index(0, 0), Qt::DisplayRole, QStringLiteral("010000"));
    ASSERT_EQ(found.size(), 1);
    const QString name = found.front().siblingAtColumn(2).data().toString();
    EXPECT_FALSE(name.isEmpty());
    // The first letter shows why the names differ: byte 0xC1 is Б in windows-1251 but a
    // box-drawing character in cp866.
    EXPECT_NE(name, QStringLiteral("Бытовые услуги"));
    EXPECT_TRUE(m_boxes.texts.empty());
}

// Walks the whole list of encodings over one koi8-r file. The item's text, the encoding the
// reading reports and the decoded name are compared for each, so two items with exchanged
// encodings would be caught.
TEST_F(ImportWindowReading, EachEncodingOfTheListReadsTheFileInTheEncodingItNames)
{
    // The clean entries in koi8-r, which is never recognised: the list is the way to it. The
    // table is drawn in ASCII, so that every table reads it as a table.
    QString drawn = QString::fromStdString(cleanText());
    // The box-drawing block is U+2500 to U+257F. Vertical and horizontal strokes keep their roles
    // as | and -, and the corners and crossings become +, so columns and rules stay distinct.
    for (QChar &c : drawn) {
        if (c == QChar(0x2502))
            c = u'|';
        else if (c == QChar(0x2500))
            c = u'-';
        else if (c.unicode() >= 0x2500 && c.unicode() < 0x2580)
            c = u'+';
    }
    openAndWait("okunkoi8.txt", importrun::encodeText(drawn.toStdString(), TextEncoding::Koi8R));
    auto *combo = child<QComboBox>("ComboEncoding");
    // Whatever was recognised, it is not the right one, so the koi8-r reading below can come from
    // the user's choice alone.
    EXPECT_NE(combo->currentText(), QStringLiteral("koi8-r"));

    const std::pair<QString, TextEncoding> items[] = {
        {QStringLiteral("utf-8"), TextEncoding::Utf8},
        {QStringLiteral("windows-1251"), TextEncoding::Windows1251},
        {QStringLiteral("cp866"), TextEncoding::Cp866},
        {QStringLiteral("koi8-r"), TextEncoding::Koi8R},
    };
    // The count is asserted so that an item added to the list fails here until it has a row in the
    // table above.
    ASSERT_EQ(combo->count(), static_cast<int>(std::size(items)));
    combo->setFocus();
    for (std::size_t i = 0; i < std::size(items); ++i) {
        const auto &[text, encoding] = items[i];
        // Home puts the combo on item 0, then each Down moves one item further, so the order of
        // `items` has to be the order of the list. Each step waits for its reading to end before
        // the next key.
        QTest::keyClick(combo, i == 0 ? Qt::Key_Home : Qt::Key_Down);
        ASSERT_TRUE(waitIdle()) << text.toStdString();
        EXPECT_EQ(combo->currentText(), text);
        if (encoding == TextEncoding::Utf8) {
            // Not UTF-8: the window names the list to choose from.
            EXPECT_TRUE(message().contains(QStringLiteral("«Кодировка»"))) << message().toStdString();
            // There is no reading to look into after a failed one; going on would fail the null
            // check below.
            continue;
        }
        ASSERT_NE(m_window->reading(), nullptr) << text.toStdString();
        EXPECT_EQ(m_window->reading()->encoding, encoding) << text.toStdString();
        const QModelIndexList found =
            grid()->model()->match(grid()->model()->index(0, 0), Qt::DisplayRole, QStringLiteral("010000"));
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        // Only the file's own encoding gives the names as they are.
        EXPECT_EQ(found.front().siblingAtColumn(2).data().toString() == QStringLiteral("Бытовые услуги"),
                  encoding == TextEncoding::Koi8R)
            << text.toStdString();
    }
    EXPECT_TRUE(m_boxes.texts.empty());
}

// One way of handing a file to the window. `name` becomes the last part of the test's name, so it
// may hold only letters, digits and underscores.
struct InputWay
{
    const char *name;
    std::function<void(ImportWindowReading &test, ImportWindow &window, const QString &file)> open;
};

// GoogleTest finds this overload by the type's namespace. Without it a failing parameter would be
// printed as raw bytes, since the struct holds a std::function.
void PrintTo(const InputWay &way, std::ostream *os)
{
    *os << way.name;
}

// WithParamInterface adds just the parameter. TestWithParam would bring in testing::Test a second
// time, beside the one the base fixture already has.
class ImportWindowInput : public ImportWindowReading, public testing::WithParamInterface<InputWay>
{
};

// Whichever way is used, the outcome has to be the same: the path in the file field, five entries
// and two problems. Only the call to `open` differs between the runs.
TEST_P(ImportWindowInput, ReadsTheFileThatComesIn)
{
    writeFile("okun.txt", twoProblemText);
    // The path is made absolute because a dropped file URL needs one. The window shows it with the
    // platform's separators, hence the conversion in the comparison below.
    const QString file = QString::fromStdString((m_dir.path() / "okun.txt").string());
    GetParam().open(*this, *m_window, file);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(child<QLineEdit>("EditFile")->text(), QDir::toNativeSeparators(file));
    EXPECT_EQ(grid()->model()->rowCount(), 5);
    EXPECT_EQ(problems()->model()->rowCount(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ImportWindowInput,
    testing::Values(
        InputWay{"OpenButton",
                 [](ImportWindowReading &, ImportWindow &window, const QString &file) {
                     // The chooser stands in for the file dialog, which would otherwise be modal
                     // and hold the test until somebody answered it.
                     window.setFileChooser([file](QWidget *) { return file; });
                     QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("ButtonOpen")), Qt::LeftButton);
                 }},
        InputWay{"Drop",
                 [](ImportWindowReading &, ImportWindow &window, const QString &file) {
                     // The data may live on the stack: sendEvent() handles both events before it
                     // returns, and the drop only starts the reading, which is waited for outside.
                     QMimeData data;
                     data.setUrls({QUrl::fromLocalFile(file)});
                     const QPoint at = window.rect().center();
                     QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                     QCoreApplication::sendEvent(&window, &enter);
                     // In a real drag, Qt delivers the drop just to a widget that accepted the
                     // entering drag. Events sent by hand skip that rule, so the acceptance is
                     // asserted here.
                     ASSERT_TRUE(enter.isAccepted());
                     QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                     QCoreApplication::sendEvent(&window, &drop);
                 }},
        InputWay{"CommandLine",
                 [](ImportWindowReading &, ImportWindow &window, const QString &file) {
                     // The window already exists with its own places, so the parser is given the
                     // same database and its answer is compared; what it found as the input is
                     // then opened.
                     const ImportArguments arguments = parseImportArguments(
                         {QStringLiteral("--target=") + window.places().database, file}, QCoreApplication::applicationDirPath());
                     EXPECT_EQ(arguments.places.database, window.places().database);
                     window.openFile(arguments.input);
                 }}),
    [](const testing::TestParamInfo<InputWay> &info) { return std::string(info.param.name); });

// A page saved as one file, dropped whatever its name says: its page read, its problem at the
// file's line, which shows the page's row and selects its entry.
TEST_F(ImportWindowReading, ADroppedMhtmlFileIsReadAsItsPageWithTheFilesLines)
{
    // The wrong control number is put in while the page is still plain text. After that the page
    // is encoded to windows-1251 and wrapped as quoted-printable, so the reader has to undo both
    // layers to find the row.
    std::string page = fixtures::pageText("windows-1251");
    const std::string right = "<TR><TD>019302<TD>9<TD>";
    page.replace(page.find(right), right.size(), "<TR><TD>019302<TD>4<TD>");
    const std::string saved = fixtures::mhtmlOf(importrun::encodeText(page, TextEncoding::Windows1251), "quoted-printable",
                                                "windows-1251");
    writeFile("okun.mhtml", saved);
    // The row's start can be searched for in the wrapped file because quoted-printable leaves such
    // ASCII text unchanged.
    const std::size_t rowAt = saved.find("<TR><TD>019302");
    const auto line = 1 + std::count(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(rowAt), '\n');

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString((m_dir.path() / "okun.mhtml").string()))});
    const QPoint at = m_window->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_window.get(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_window.get(), &drop);
    ASSERT_TRUE(waitIdle());

    EXPECT_EQ(child<QLabel>("LabelForm")->text(), QStringLiteral("Вид файла: веб-страница"));
    EXPECT_EQ(child<QComboBox>("ComboEncoding")->currentText(), QStringLiteral("windows-1251"));
    ASSERT_EQ(grid()->model()->rowCount(), static_cast<int>(fixtures::expectedEntries().size()));
    EXPECT_EQ(grid()->model()->index(0, 2).data().toString().toStdString(), fixtures::expectedEntries()[0].name);
    ASSERT_EQ(problems()->model()->rowCount(), 1);
    // The colon directly after the number also checks that no byte offset is given here, unlike
    // the page on one long line.
    EXPECT_TRUE(problems()->model()->index(0, 0).data().toString().startsWith(QStringLiteral("Строка %1: ").arg(line)))
        << problems()->model()->index(0, 0).data().toString().toStdString();
    clickProblem(0);
    // The line is shown with its transfer encoding and windows-1251 decoded, but its HTML is left
    // as written: the tags stay, and so does &#1084;, which is the letter м.
    EXPECT_EQ(child<QLineEdit>("EditInputLine")->text(),
              QStringLiteral("<TR><TD>019302<TD>4<TD><SPAN class=x>Стрижка волос</SPAN> &#1084;одельная"));
    EXPECT_EQ(selectedRows(), std::vector<int>{4});
    EXPECT_TRUE(m_boxes.texts.empty());
}

// No window is needed: the parser is a function of the arguments, the program's folder and one
// environment variable.
TEST(ImportArguments, TheTargetComesFromTheOptionOrTheEnvironmentAndAnythingElseIsRefused)
{
    const QString program = QStringLiteral("/opt/okun/bin");
    // The variable belongs to the whole process. It stays set through the option's check below,
    // which shows that --target wins over it, and is removed before the remaining cases.
    qputenv("OKUN_IMPORT_TARGET", "/tmp/from-environment/BASE/okun.db");
    ImportArguments fromEnvironment = parseImportArguments({QStringLiteral("okun.txt")}, program);
    EXPECT_EQ(fromEnvironment.places.database, QStringLiteral("/tmp/from-environment/BASE/okun.db"));
    // The viewer's folder is the one that holds BASE, two steps up from the database:
    // /tmp/from-environment/BASE/okun.db gives /tmp/from-environment.
    EXPECT_EQ(fromEnvironment.places.viewerFolder, QStringLiteral("/tmp/from-environment"));
    EXPECT_EQ(fromEnvironment.input, QStringLiteral("okun.txt"));
    ImportArguments fromOption = parseImportArguments({QStringLiteral("--target=/tmp/option/BASE/okun.db")}, program);
    EXPECT_EQ(fromOption.places.database, QStringLiteral("/tmp/option/BASE/okun.db"));
    EXPECT_TRUE(fromOption.input.isEmpty());
    qunsetenv("OKUN_IMPORT_TARGET");

    // After -- a leading dash no longer makes an option, so a file called -okun.txt can still be
    // named.
    const ImportArguments dashed = parseImportArguments({QStringLiteral("--"), QStringLiteral("-okun.txt")}, program);
    EXPECT_EQ(dashed.input, QStringLiteral("-okun.txt"));
    // Three refusals: an option the parser does not know, a target with no path, and a second
    // input file. Each has to throw instead of carrying on with a default.
    for (const QStringList &wrong : {QStringList{QStringLiteral("--force")}, QStringList{QStringLiteral("--target=")},
                                     QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}})
        EXPECT_THROW((void)parseImportArguments(wrong, program), std::runtime_error) << wrong.join(u' ').toStdString();
}

// An installed copy writes into the data folder its note names and starts the viewer there, as
// the viewer's shortcut does; a copy from the zip keeps to BASE\ beside itself.
TEST(ImportPlaces, OnWindowsTheInstalledCopysDataFolderOrBesideTheProgram)
{
    // Both folders are passed in as arguments, so the Windows rules can be checked on any
    // platform. Cyrillic letters in the paths show that they come through unchanged.
    const QString program = QStringLiteral("/opt/Программы/okun");
    const QString data = QStringLiteral("/home/Иван/AppData/Local/okun");
    const ImportPlaces installed = windowsImportPlaces(program, data);
    EXPECT_EQ(installed.database, data + QStringLiteral("/BASE/okun.db"));
    EXPECT_EQ(installed.viewerFolder, data);
    // The program and its working folder part here: okun.exe is taken from the program's folder,
    // while viewerFolder points to the data.
    EXPECT_EQ(installed.viewer, program + QStringLiteral("/okun.exe"));
    // With no data folder given, the program's folder takes its place for the database and the
    // viewer's folder alike.
    const ImportPlaces unpacked = windowsImportPlaces(program, QString());
    EXPECT_EQ(unpacked.database, program + QStringLiteral("/BASE/okun.db"));
    EXPECT_EQ(unpacked.viewerFolder, program);
    EXPECT_EQ(unpacked.viewer, program + QStringLiteral("/okun.exe"));
}

// One input the window cannot read. `make` is a function and not a ready file because the
// parameters are built before a test's folder exists; it runs inside the test body.
struct UnreadableCase
{
    const char *name;
    std::function<std::string()> make; // makes the input in the test's folder and gives its name
    QString said;                      // a part of the window's message
    QString control;                   // the control the message sends the user to
};

void PrintTo(const UnreadableCase &c, std::ostream *os)
{
    *os << c.name;
}

// Built like ImportWindowInput: the parameter is added to the shared fixture, and its helpers stay
// usable in the test.
class ImportWindowUnreadable : public ImportWindowReading, public testing::WithParamInterface<UnreadableCase>
{
};

// Each message has to name the file, give the reason and point to a control to go on with. The
// failure stays in the window's own message: a question box would show up in m_boxes.
TEST_P(ImportWindowUnreadable, TellsWhyInTheWindowAndShowsNothingRead)
{
    const UnreadableCase &c = GetParam();
    const std::string name = c.make();
    m_window->openFile(QString::fromStdString(name));
    ASSERT_TRUE(waitIdle());
    expectNothingShown();
    EXPECT_TRUE(message().contains(QString::fromStdString(name))) << message().toStdString();
    EXPECT_TRUE(message().contains(c.said)) << message().toStdString();
    EXPECT_TRUE(message().contains(c.control)) << message().toStdString();
    EXPECT_TRUE(m_boxes.texts.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ImportWindowUnreadable,
    testing::Values(
        UnreadableCase{"Missing", [] { return std::string("missing.txt"); }, QStringLiteral("нет"), QStringLiteral("«Открыть…»")},
        UnreadableCase{"Folder",
                       [] {
                           // The folder has a .txt name, so its name gives nothing away and the
                           // reader has to look at what it really is.
                           std::filesystem::create_directory("folder.txt");
                           return std::string("folder.txt");
                       },
                       QStringLiteral("папка"), QStringLiteral("«Открыть…»")},
        UnreadableCase{"Blank",
                       [] {
                           // Not a file of zero bytes but one of spaces, a tab and line breaks,
                           // which has to count as empty just the same.
                           writeFile("blank.txt", "\n  \n\t\n");
                           return std::string("blank.txt");
                       },
                       QStringLiteral("пуст"), QStringLiteral("«Открыть…»")},
        UnreadableCase{"ZeroByte",
                       [] {
                           static constexpr char bytes[] = "010000;2;Бытовые услуги\n\0\n";
                           writeFile("zero.txt", std::string(bytes, sizeof bytes - 1));
                           return std::string("zero.txt");
                       },
                       QStringLiteral("строка 2"), QStringLiteral("«Кодировка»")},
        UnreadableCase{"NoEntries",
                       [] {
                           // Proper text with nothing in it that reads as an entry, so it has to
                           // be told apart from both an empty file and one that is not text.
                           writeFile("letter.txt", "Добрый день!\nВысылаю классификатор завтра.\n");
                           return std::string("letter.txt");
                       },
                       QStringLiteral("нет ни одной записи"), QStringLiteral("«Открыть…»")}),
    [](const testing::TestParamInfo<UnreadableCase> &info) { return std::string(info.param.name); });

// A label or tooltip that guesses its text format would draw these tags as an image and a link.
// File names and file contents are both ways for such text to reach the window, so the message
// line and a problem's tooltip are each checked.
TEST_F(ImportWindowReading, MarkupInAFilesPathOrTextIsShownAsText)
{
    // The image path points into the test's folder, where pic.png is written next. The two spaces
    // after the image are deliberate ground for comparison: rich text would collapse them into
    // one.
    const QString markup = QStringLiteral("<img src='%1/pic.png'>  <a href='file:/etc/passwd'>Обновить справочник</a>")
                               .arg(QDir::currentPath());
    writeFile("pic.png", "an image");

    // The message line names a file whose path holds it.
    m_window->openFile(markup + QStringLiteral(".txt"));
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(message().contains(markup)) << message().toStdString();
    // A message can contain the markup and still be drawn as rich text, so what the label shows is
    // compared with it too.
    EXPECT_EQ(shownText(*child<QLabel>("LabelMessage")).toStdString(), message().toStdString());

    // A problem's tooltip quotes a code that holds it.
    openAndWait("markup.csv", "010000;2;Бытовые услуги\n" + markup.toStdString() + ";5;Ремонт обуви\n");
    QListView *list = problems();
    ASSERT_EQ(list->model()->rowCount(), 1);
    const QString row = list->model()->index(0, 0).data().toString();
    EXPECT_TRUE(row.contains(markup)) << row.toStdString();
    const QPoint at = list->visualRect(list->model()->index(0, 0)).center();
    // A tooltip shows only over an active window, and one still fading out takes the new text
    // late: the hover is sent again until the tip shows.
    m_window->activateWindow();
    const QLabel *tip = nullptr;
    // At most 100 tries with 20 ms between them, about two seconds of waiting before the test
    // gives up.
    for (int attempt = 0; attempt < 100 && !tip; ++attempt) {
        // Sent to the viewport, where the view handles its tooltips; the local point picks the row
        // and the global one places the tip.
        QHelpEvent hover(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(list->viewport(), &hover);
        // Qt offers no access to the tip's widget, so it is found among the top-level windows by
        // the object name Qt gives it. A tip that is still hidden does not count.
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->objectName() == QStringLiteral("qtooltip_label") && window->isVisible())
                tip = qobject_cast<QLabel *>(window);
        }
        if (!tip)
            QTest::qWait(20);
    }
    ASSERT_NE(tip, nullptr) << "no tooltip";
    EXPECT_EQ(shownText(*tip).toStdString(), row.toStdString());
    // The tooltip is shared by the whole application, so it is taken down before another test can
    // meet it.
    QToolTip::hideText();
    EXPECT_TRUE(m_boxes.texts.empty());
}

TEST(ImportFailureText, EveryKindHasItsOwnSentenceWithItsFacts)
{
    using Kind = ImportError::Kind;
    // The kinds are listed by hand, so one added to the enum has to be added here as well before
    // this test covers it.
    const std::vector<Kind> kinds{Kind::InputUnreadable, Kind::InputTooLarge,  Kind::NotText,    Kind::Empty,
                                  Kind::NoEntries,       Kind::BadInput,       Kind::TargetIsFolder, Kind::TargetExists,
                                  Kind::NoFolder,        Kind::FolderNotWritable, Kind::DiskFull, Kind::TargetBusy,
                                  Kind::NoEngine,        Kind::WriteFailed,    Kind::Stopped};
    std::set<QString> sentences;
    for (const Kind kind : kinds) {
        // All kinds get the same path, line number, system text and English message, so any
        // difference between the sentences comes from the kind and the step alone.
        const ImportError error(kind, "english words", "/data/путь/okun.db", 42, "the system's words");
        // The step is chosen by the enum's order: kinds up to BadInput happen while reading, later
        // ones while writing. A reading kind placed after BadInput would be tested with the wrong
        // step.
        const ImportStep step = kind <= Kind::BadInput ? ImportStep::Reading : ImportStep::Writing;
        const QString text = importFailureText(error, step);
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(text.contains(QStringLiteral("english words"))) << "the English message is not the window's";
        // Every sentence but the busy one names the file; every one names a control to go on with.
        if (kind != Kind::TargetBusy) {
            EXPECT_TRUE(text.contains(QStringLiteral("/data/путь/okun.db")));
        }
        EXPECT_TRUE(text.contains(QStringLiteral("«Открыть…»")) || text.contains(QStringLiteral("«Загрузить»")));
        // The stem «строк» matches the word for line in its different cases, so the sentence's
        // grammar is left free; 42 is the line given above.
        if (kind == Kind::NotText || kind == Kind::BadInput) {
            EXPECT_TRUE(text.contains(QStringLiteral("строк")) && text.contains(QStringLiteral("42")));
        }
        if (kind == Kind::BadInput || kind == Kind::FolderNotWritable || kind == Kind::WriteFailed || kind == Kind::NoEngine) {
            EXPECT_TRUE(text.contains(QStringLiteral("the system's words")));
        }
        sentences.insert(text);
    }
    // A set keeps equal strings once, so it comes out smaller than the list as soon as two kinds
    // give the same text.
    EXPECT_EQ(sentences.size(), kinds.size()) << "two kinds share a sentence";
    EXPECT_EQ(importFailureText(ImportError(Kind::TargetBusy, "busy", "/x/okun.db"), ImportStep::Writing),
              QStringLiteral("Справочник открыт в программе просмотра: закройте её и нажмите «Загрузить» ещё раз."));
    // Stopping is the one kind compared across two steps: the same error has to read differently
    // after a stopped reading and a stopped write.
    EXPECT_NE(importFailureText(ImportError(Kind::Stopped, "stopped"), ImportStep::Reading),
              importFailureText(ImportError(Kind::Stopped, "stopped"), ImportStep::Writing));
}

// A failure while an amendment is applied names the button that applies it, not «Загрузить».
TEST(ImportFailureText, AnAmendmentsFailureNamesItsOwnButton)
{
    using Kind = ImportError::Kind;
    // The kinds that belong to reading are left out, since an amendment's failures here are about
    // the target. Stopped is in the list because applying can be cancelled too.
    for (const Kind kind : {Kind::TargetIsFolder, Kind::NoFolder, Kind::FolderNotWritable, Kind::DiskFull,
                            Kind::TargetBusy, Kind::NoEngine, Kind::WriteFailed, Kind::Stopped}) {
        const QString text = importFailureText(ImportError(kind, "english words", "/data/okun.db"), ImportStep::Amending);
        SCOPED_TRACE(text.toStdString());
        EXPECT_TRUE(text.contains(QStringLiteral("«Применить изменения»")));
        EXPECT_FALSE(text.contains(QStringLiteral("«Загрузить»")));
    }
}

TEST(SourceProblemText, EveryKindHasItsOwnRussianSentenceWithItsFacts)
{
    using Kind = SourceProblem::Kind;
    // A problem, the form of file it was found in, and the facts its sentence must hold. The form
    // matters because the same problem is worded differently for a table's record and a text's
    // line.
    struct Case
    {
        SourceProblem problem;
        SourceForm form;
        QStringList facts; // each in the sentence; what is left of it has no Latin letter
    };
    const auto problem = [](Kind kind) { return SourceProblem{.line = 7, .kind = kind, .message = "english words"}; };
    // The problem is taken by value, so the change is made to a copy and the one passed in can
    // serve again, as `noName` does further down.
    const auto with = [](SourceProblem p, const std::function<void(SourceProblem &)> &set) {
        set(p);
        return p;
    };
    const SourceForm text = SourceForm::PublishedText;
    // CodeRepeated appears three times on purpose: the earlier place is a line in a text, a record
    // in SQL, and a line with its byte in a page. WrongFieldCount appears twice because too many
    // fields, 4 for 3, also brings a hint about quotes that too few, 2 for 3, does not need.
    const std::vector<Case> cases{
        {with(problem(Kind::CodeNotSixDigits), [](SourceProblem &p) { p.code = "01930x"; }), text, {QStringLiteral("«01930x»")}},
        {with(problem(Kind::CodeRepeated), [](SourceProblem &p) { p.code = "019301", p.otherLine = 5; }), text,
         {QStringLiteral("019301"), QStringLiteral("строке 5")}},
        {with(problem(Kind::CodeRepeated), [](SourceProblem &p) { p.code = "019301", p.otherLine = 5; }), SourceForm::Sql,
         {QStringLiteral("019301"), QStringLiteral("записи 5")}},
        {with(problem(Kind::CodeRepeated), [](SourceProblem &p) { p.code = "019301", p.otherLine = 1, p.otherColumn = 5230; }),
         SourceForm::Page, {QStringLiteral("019301"), QStringLiteral("строке 1, байт 5230")}},
        {with(problem(Kind::NoControlNumber), [](SourceProblem &p) { p.code = "019301", p.expected = "3"; }), text,
         {QStringLiteral("019301"), QStringLiteral("3")}},
        {with(problem(Kind::WrongControlNumber), [](SourceProblem &p) { p.code = "019301", p.found = "A", p.expected = "3"; }),
         SourceForm::Delimited, {QStringLiteral("019301"), QStringLiteral("«A»"), QStringLiteral("3")}},
        {with(problem(Kind::NoName), [](SourceProblem &p) { p.code = "019301"; }), text, {QStringLiteral("019301")}},
        {with(problem(Kind::NameTooLong), [](SourceProblem &p) { p.code = "019301", p.bytes = 1502; }), text,
         {QStringLiteral("019301"), QStringLiteral("1502 байта"), QStringLiteral("1200")}},
        {with(problem(Kind::NoSection), [](SourceProblem &p) { p.code = "019301", p.other = "010000"; }), text,
         {QStringLiteral("019301"), QStringLiteral("раздела 010000")}},
        {with(problem(Kind::NoGroup), [](SourceProblem &p) { p.code = "019301", p.other = "019000"; }), text,
         {QStringLiteral("019301"), QStringLiteral("группы 019000")}},
        {with(problem(Kind::ControlNumberWithoutCode), [](SourceProblem &p) { p.found = "5"; }), text, {QStringLiteral("«5»")}},
        {with(problem(Kind::TextOutsideEntries), [](SourceProblem &p) { p.found = "Note: услуги"; }), text,
         {QStringLiteral("«Note: услуги»")}},
        {problem(Kind::QuoteNotClosed), SourceForm::Delimited, {}},
        {problem(Kind::HeaderNotTitles), SourceForm::Delimited, {}},
        {with(problem(Kind::WrongFieldCount), [](SourceProblem &p) { p.fields = 2, p.expectedFields = 3; }),
         SourceForm::Delimited, {QStringLiteral("2"), QStringLiteral("3")}},
        {with(problem(Kind::WrongFieldCount), [](SourceProblem &p) { p.fields = 4, p.expectedFields = 3; }),
         SourceForm::Delimited, {QStringLiteral("4"), QStringLiteral("3"), QStringLiteral("без кавычек")}},
    };
    std::set<QString> sentences;
    for (const Case &c : cases) {
        const QString sentence = sourceProblemText(c.problem, c.form);
        SCOPED_TRACE(sentence.toStdString());
        QString rest = sentence;
        for (const QString &fact : c.facts) {
            EXPECT_TRUE(sentence.contains(fact)) << fact.toStdString();
            // The facts are taken out before the search for Latin letters, because some hold them
            // rightly: the x in 01930x, the found «A», and the word Note quoted from the input.
            rest.remove(fact);
        }
        EXPECT_FALSE(rest.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << "English left in it";
        // Three Cyrillic letters in a row must be left once the facts are gone, so a sentence made
        // of nothing but its facts does not pass.
        EXPECT_TRUE(rest.contains(QRegularExpression(QStringLiteral("[а-яё]{3}"))));
        sentences.insert(sentence);
    }
    EXPECT_EQ(sentences.size(), cases.size()) << "two cases share a sentence";
    // The list puts the line before it: a row of the table for SQL input.
    const SourceProblem noName = with(problem(Kind::NoName), [](SourceProblem &p) { p.code = "019301"; });
    EXPECT_EQ(ProblemListModel::problemText(noName, text), QStringLiteral("Строка 7: у 019301 нет наименования"));
    EXPECT_EQ(ProblemListModel::problemText(noName, SourceForm::Sql), QStringLiteral("Запись 7: у 019301 нет наименования"));
    // On a page's long line, the byte in it too.
    const SourceProblem onALongLine = with(noName, [](SourceProblem &p) { p.column = 5230; });
    EXPECT_EQ(ProblemListModel::problemText(onALongLine, SourceForm::Page), QStringLiteral("Строка 7, байт 5230: у 019301 нет наименования"));
}

// Covers the time between pressing «Отмена» and the end of the reading's thread. busy() tells
// whether the window is occupied, working() whether a thread still runs; after the cancel they
// have to differ, and a new file has to be accepted in between.
TEST_F(ImportWindowReading, CancelDuringALargeReadGivesTheWindowBackAtOnceWithNothingRead)
{
    {
        // The inner block closes the stream, so the whole file is on disk before the window opens
        // it. Its size keeps the reading running long enough to be cancelled.
        std::ofstream out("large.txt", std::ios::binary);
        (void)writePublishedText(out, 300'000, 7);
    }
    m_window->openFile(QStringLiteral("large.txt"));
    ASSERT_TRUE(m_window->busy());
    auto *bar = child<QProgressBar>("ProgressBar");
    EXPECT_TRUE(bar->isVisible());
    // The window goes on painting and follows the reading while it runs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() > 0 || !m_window->busy(); }, 60000));
    ASSERT_TRUE(m_window->busy()) << "the reading ended before Отмена could be pressed";
    // grab() makes the window paint itself, which has to work while the other thread is reading.
    EXPECT_FALSE(m_window->grab().isNull());

    click("ButtonCancel");
    // At once: the reading's thread goes on to its next check and ends in its own time.
    EXPECT_FALSE(m_window->busy());
    EXPECT_TRUE(m_window->working());
    expectNothingShown();
    EXPECT_TRUE(message().contains(QStringLiteral("остановлено"))) << message().toStdString();

    // A file opened before that thread has ended is read at once, beside it, and what the
    // cancelled reading ends with is not shown.
    writeFile("okun.txt", twoProblemText);
    // There is no wait for the old thread before this call: two readings may be running at once,
    // and the window has to keep to the newer one.
    m_window->openFile(QStringLiteral("okun.txt"));
    EXPECT_TRUE(m_window->busy());
    ASSERT_TRUE(waitIdle());
    // Lets a late result or progress report from the cancelled reading arrive before the checks.
    // If it were taken as current, the five entries would be replaced.
    QCoreApplication::processEvents();
    ASSERT_NE(m_window->reading(), nullptr);
    EXPECT_EQ(grid()->model()->rowCount(), 5);
    EXPECT_EQ(problems()->model()->rowCount(), 2);
    EXPECT_TRUE(message().contains(QStringLiteral("«Загрузить с ошибками»"))) << message().toStdString();
    EXPECT_TRUE(m_boxes.texts.empty());
}

// Looks at the window as a screen reader does. Names are compared with the visible captions, so a
// caption changed without its accessible name fails here.
TEST_F(ImportWindowReading, EveryControlIsNamedByItsCaptionAndTheListsAreReadable)
{
    openAndWait("okun.txt", twoProblemText);
    // Takes off what belongs to the drawing and not to the name: the & that marks a shortcut
    // letter and a colon at the end. «&Файл:» becomes «Файл».
    const auto plain = [](QString caption) { return caption.remove(u'&').remove(QRegularExpression(QStringLiteral(":$"))); };

    for (QAbstractButton *button : m_window->findChildren<QAbstractButton *>()) {
        SCOPED_TRACE(button->objectName().toStdString());
        EXPECT_EQ(button->accessibleName(), plain(button->text()));
    }
    // Each control without text of its own is captioned by a label, and named by that caption.
    std::set<QWidget *> captioned;
    for (QLabel *label : m_window->findChildren<QLabel *>()) {
        if (!label->buddy())
            continue;
        SCOPED_TRACE(label->objectName().toStdString());
        // The label's buddy is the control it captions. They are gathered here for the check after
        // the loop.
        captioned.insert(label->buddy());
        EXPECT_EQ(label->buddy()->accessibleName(), plain(label->text()));
        // On Unix a combo box tells its label through a relation and its choice as its name.
        if (qobject_cast<QComboBox *>(label->buddy()))
            continue;
        // Asks the accessibility interface as well as the widget's property, since it is this
        // interface that assistive technology reads.
        QAccessibleInterface *control = QAccessible::queryAccessibleInterface(label->buddy());
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->text(QAccessible::Name), plain(label->text()));
    }
    // The loop above sees just the labels that have a buddy. A control whose label lost its buddy
    // would slip through it, so the controls that need a caption are named here.
    for (QWidget *control : std::initializer_list<QWidget *>{child<QLineEdit>("EditFile"), child<QComboBox>("ComboEncoding"),
                                                             child<QProgressBar>("ProgressBar"), grid(), problems(),
                                                             child<QLineEdit>("EditInputLine")})
        EXPECT_TRUE(captioned.count(control)) << control->objectName().toStdString() << " has no caption";

    // The problems list: one item a problem, read as the list shows it.
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(problems());
    ASSERT_NE(list, nullptr);
    // Two children for two problems: the list exposes nothing but its items, so a child's number
    // is the problem's row.
    ASSERT_EQ(list->childCount(), 2);
    EXPECT_EQ(list->child(1)->text(QAccessible::Name), problems()->model()->index(1, 0).data().toString());

    // The preview: a table with its column titles and the entries' cells.
    QAccessibleInterface *preview = QAccessible::queryAccessibleInterface(grid());
    ASSERT_NE(preview, nullptr);
    QAccessibleTableInterface *table = preview->tableInterface();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rowCount(), 5);
    EXPECT_EQ(table->columnCount(), 3);
    EXPECT_EQ(table->columnDescription(1), QStringLiteral("Контр. число"));
    // Row 4 is the last of the five entries, and its first cell is the code 022000.
    QAccessibleInterface *cell = table->cellAt(4, 0);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->text(QAccessible::Name), QStringLiteral("022000"));
}

} // namespace
