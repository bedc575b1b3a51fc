// Damaged and hostile classifier files, met the way the program meets them: the open sequence
// when the main window is first shown, search steps, and browsing the grid. In every case the
// user is told what is wrong (the error box or the search's message), the program goes on, and
// the file is left exactly as it was. Engine libraries that could bring the process down are
// tried in the start-up probe, a process of its own.
#include "app/application.h"
#include "data/dt1.h"
#include "data/platform.h"
#include "data/sqliteengine.h"
#include "tests/support/errorboxes.h"
#include "tests/support/programobjects.h"
#include "tests/support/shownprogram.h"
#include "tests/support/testdir.h"
#include "ui/about/abt.h"
#include "ui/main/dbnavigator.h"
#include "ui/main/mnfrm.h"
#include "ui/main/rxdbgrid.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QToolButton>

#include <elf.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string Database = "BASE/okun.db";
const std::string Tail = "\r\rPress OK to ignore and risk data corruption.\rPress Cancel to kill the program.";
const std::string NotFound = "Код услуги населению по запросу не найден!";

// 2000 entries, enough for the table to span a few dozen pages under an interior root page.
std::string classifierSql(const char *codeColumn = "CODE TEXT")
{
    return std::string("CREATE TABLE OKUN (") + codeColumn + ", NAME TEXT, CONTR TEXT);"
           "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1999) "
           "INSERT INTO OKUN SELECT printf('%06d', i * 10), 'Услуги связи номер ' || i, i % 10 FROM n;";
}

const char *const SmallSql = "CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);"
                             "INSERT INTO OKUN VALUES ('010000', 'Услуги по ремонту обуви', '5'),"
                             "('020000', 'Услуги связи', '1'), ('020100', 'Почтовые услуги связи', '4');";

// One integer that a statement returns, read through the engine.
std::uint32_t engineInt(const std::string &file, const std::string &sql)
{
    const SqliteApi &api = engine::api();
    sqlite3 *db = nullptr;
    sqlite3_stmt *statement = nullptr;
    std::string text;
    if (api.open(file.c_str(), &db) == SQLITE_OK && api.prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK
        && api.step(statement) == SQLITE_ROW)
        text = reinterpret_cast<const char *>(api.column_text(statement, 0));
    api.finalize(statement);
    api.close(db);
    if (text.empty())
        throw std::runtime_error("no answer to " + sql);
    return static_cast<std::uint32_t>(std::stoul(text));
}

struct Layout
{
    std::uint32_t pageSize = 0;
    std::uint32_t pageCount = 0;
};

Layout layout(const std::string &file)
{
    return {engineInt(file, "PRAGMA page_size"), engineInt(file, "PRAGMA page_count")};
}

std::uint32_t bigEndian(const unsigned char *bytes, int count)
{
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

// The page that the middle cell of a b-tree's interior root page points to: a page in the
// middle of that table or index.
std::uint32_t middlePage(const std::string &file, const std::string &object)
{
    const Layout l = layout(file);
    const std::uint32_t root = engineInt(file, "SELECT rootpage FROM sqlite_schema WHERE name = '" + object + "'");
    std::vector<unsigned char> page(l.pageSize);
    std::ifstream in(file, std::ios::binary);
    in.seekg(std::streamoff(root - 1) * l.pageSize);
    in.read(reinterpret_cast<char *>(page.data()), l.pageSize);
    const unsigned char kind = page[0];
    if (root == 1 || (kind != 0x02 && kind != 0x05))
        throw std::runtime_error(object + " has no interior root page");
    const std::uint32_t cells = bigEndian(&page[3], 2);
    const std::uint32_t cell = bigEndian(&page[12 + 2 * (cells / 2)], 2);
    return bigEndian(&page[cell], 4);
}

void overwritePage(const std::string &file, std::uint32_t page, std::uint32_t pageSize)
{
    std::minstd_rand garbage(20240601);
    std::string bytes(pageSize, '\0');
    for (char &b : bytes)
        b = static_cast<char>(garbage());
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(std::streamoff(page - 1) * pageSize);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::optional<std::string> fileBytes(const std::string &file)
{
    if (!fs::exists(file))
        return std::nullopt;
    return TestDir::readFile(file);
}

struct DamageCase
{
    const char *name = nullptr;
    std::function<void(TestDir &)> make{};
    std::string openError{}; // the message the error box shows at the open; empty when it opens
    int records = 0;         // what the grid then shows
    std::function<void()> whileRunning{}; // done to the file after the open, before the search
    std::string searchText{};
    std::string searchError{}; // the message of the error box at the search, if any
    std::vector<std::string> landsOn{}; // else the codes the two presses land on; none: the not-found message
    std::function<void()> check{}; // what else the case shows once the search has run
    std::optional<StatementBounds> bounds{}; // smaller bounds for the statements, so that they are met soon
};

void PrintTo(const DamageCase &c, std::ostream *os)
{
    *os << c.name;
}

// The windows and the data module as start-up makes them, the error box and the search's
// message box replaced by recorders.
class Damaged : public testing::TestWithParam<DamageCase>
{
protected:
    void TearDown() override { destroyProgramObjects(m_form, m_about, m_data); }

    void start()
    {
        showProgram(m_form, m_about, m_data, GetParam().bounds, [this](TFormMain &form) {
            form.setMessageHandler([this](const QString &, const QString &text) { m_messages.push_back(text.toStdString()); });
        });
    }

    // Enter in the search box, or a click on the Find button.
    void search(const std::string &text, bool byButton)
    {
        edit()->setText(QString::fromUtf8(text.data(), qsizetype(text.size())));
        edit()->setFocus();
        if (byButton)
            QTest::mouseClick(findButton(), Qt::LeftButton);
        else
            QTest::keyClick(edit(), Qt::Key_Return);
    }

    // Moves through the grid with the keys and the navigator; the table and the grid stay
    // together and every row paints.
    void browse(int records)
    {
        ZTable &table = Data1->ZTableCODEVDT;
        grid()->setFocus();
        const std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys = {
            {Qt::Key_Down, Qt::NoModifier}, {Qt::Key_PageDown, Qt::NoModifier}, {Qt::Key_End, Qt::ControlModifier},
            {Qt::Key_Up, Qt::NoModifier},   {Qt::Key_Home, Qt::ControlModifier}};
        for (const auto &[key, modifiers] : keys) {
            QTest::keyClick(grid(), key, modifiers);
            EXPECT_EQ(grid()->currentIndex().row(), table.recNo()) << "after key " << key;
            EXPECT_FALSE(grid()->grab().isNull());
        }
        navigator()->button(TDBNavigator::Last)->click();
        EXPECT_EQ(table.recNo(), records - 1);
        navigator()->button(TDBNavigator::First)->click();
        EXPECT_EQ(table.recNo(), records > 0 ? 0 : -1);
        EXPECT_EQ(grid()->model()->rowCount(), records);
    }

    QLineEdit *edit() const { return m_form->findChild<QLineEdit *>(QStringLiteral("EditFind")); }
    QAbstractButton *findButton() const { return m_form->findChild<QAbstractButton *>(QStringLiteral("SpeedButtonFind")); }
    TRxDBGrid *grid() const { return m_form->findChild<TRxDBGrid *>(QStringLiteral("RxDBGridCode")); }
    TDBNavigator *navigator() const { return m_form->findChild<TDBNavigator *>(QStringLiteral("DBNavigator1")); }

    TestDir m_dir;
    std::unique_ptr<TData1> m_data;
    std::unique_ptr<TFormMain> m_form;
    std::unique_ptr<TAbout> m_about;
    RecordedErrorBoxes m_recorded;
    std::vector<std::string> &m_boxes = m_recorded.texts;
    std::vector<std::string> m_messages;
};

std::string shown(const std::string &message)
{
    return message + Tail;
}

TEST_P(Damaged, TellsTheUserGoesOnAndLeavesTheFileAlone)
{
    const DamageCase &c = GetParam();
    c.make(m_dir);
    std::optional<std::string> before = fileBytes(Database);

    start();
    ASSERT_FALSE(HasFatalFailure());
    if (c.openError.empty())
        EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
    else
        EXPECT_EQ(m_boxes, std::vector<std::string>{shown(c.openError)});
    EXPECT_TRUE(m_form->isVisible());
    EXPECT_EQ(Data1->ZTableCODEVDT.Active(), c.openError.empty());
    EXPECT_EQ(grid()->model()->rowCount(), c.records);
    m_boxes.clear();

    if (c.whileRunning) {
        c.whileRunning();
        before = fileBytes(Database);
    }

    // Twice, by Enter and then by the button: an error leaves the search fresh, so the second
    // press meets it again.
    for (int press = 1; press <= 2; ++press) {
        search(c.searchText, press == 2);
        EXPECT_FALSE(findButton()->isDown());
        if (!c.searchError.empty()) {
            EXPECT_EQ(m_boxes, std::vector<std::string>(std::size_t(press), shown(c.searchError)));
            EXPECT_EQ(m_form->findStarted(), 0);
            EXPECT_TRUE(m_messages.empty());
        } else if (!c.landsOn.empty()) {
            EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
            EXPECT_TRUE(m_messages.empty());
            EXPECT_EQ(Data1->ZTableCODEVDT.currentValue(FieldCODE), c.landsOn[std::size_t(press) - 1]);
        } else {
            EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
            EXPECT_EQ(m_messages, std::vector<std::string>(std::size_t(press), NotFound));
        }
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ArrowCursor);
    }
    if (c.check)
        c.check();

    browse(c.records);
    m_form->close();
    EXPECT_FALSE(Data1->ZConnectionDict.Connected());
    EXPECT_EQ(fileBytes(Database), before);
}

void makeClassifier(TestDir &dir)
{
    dir.makeDatabase(classifierSql());
}

void cutTo(std::uint64_t size)
{
    fs::resize_file(Database, size);
}

const std::string Malformed = "SQL Error: database disk image is malformed.";
const std::string MalformedAtRead = "SQL Error: database disk image is malformed: database disk image is malformed.";
const std::string NoTable = "SQL Error: SQL logic error: no such table: OKUN.";
const std::string CodeNotUtf8("02\xE2\x82", 4);
// A view of rows that never end: codes counted up from 000000.
// A view of a million rows over a table of a hundred, far more than the small bounds allow.
const std::string Hundred = "CREATE TABLE digits (d TEXT);"
                            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99) "
                            "INSERT INTO digits SELECT printf('%02d', i) FROM n;";
const std::string Endless = "SELECT a.d || b.d || c.d AS CODE, 'Услуги связи' AS NAME, '1' AS CONTR "
                            "FROM digits a, digits b, digits c";
const StatementBounds SmallBounds{.steps = 2'000'000, .rows = 5000};
const std::string StepsRunOut = "SQL Error: the statement was stopped after 2000000 steps of the engine; the "
                                "classifier's table does not end, or is far larger than a classifier."; // a three-byte character cut after two
const std::string CodeWithZero("01\0" "02", 5);

INSTANTIATE_TEST_SUITE_P(
    Files, Damaged,
    testing::Values(
        // An empty file is an empty database: it has no table OKUN, and stays empty.
        DamageCase{.name = "ZeroByteFile",
                   .make = [](TestDir &dir) {
                       dir.installEngine();
                       std::ofstream(Database, std::ios::binary);
                   },
                   .openError = NoTable, .searchText = "связи", .searchError = NoTable},
        // A file cut short: the header still counts the lost pages, so the engine refuses it
        // as soon as the connection reads the header, and again at every search.
        DamageCase{.name = "CutShortAtAPageBoundary",
                   .make = [](TestDir &dir) {
                       makeClassifier(dir);
                       const Layout l = layout(Database);
                       cutTo(std::uint64_t(l.pageCount / 2) * l.pageSize);
                   },
                   .openError = Malformed, .searchText = "связи", .searchError = Malformed},
        DamageCase{.name = "CutShortInsideAPage",
                   .make = [](TestDir &dir) {
                       makeClassifier(dir);
                       const Layout l = layout(Database);
                       cutTo(std::uint64_t(l.pageCount / 2) * l.pageSize + l.pageSize / 3);
                   },
                   .openError = Malformed, .searchText = "связи", .searchError = Malformed},
        DamageCase{.name = "CutShortInsideTheHeader",
                   .make = [](TestDir &dir) {
                       makeClassifier(dir);
                       cutTo(60);
                   },
                   .openError = Malformed, .searchText = "связи", .searchError = Malformed},
        // Garbage over a page of the table: the open reads every row and meets it.
        DamageCase{.name = "GarbageOverATablePage",
                   .make = [](TestDir &dir) {
                       makeClassifier(dir);
                       overwritePage(Database, middlePage(Database, "OKUN"), layout(Database).pageSize);
                   },
                   .openError = MalformedAtRead, .searchText = "связи", .searchError = MalformedAtRead},
        // Garbage over a page of the code's index: the table opens, and the search, which
        // walks the index for its order, meets it.
        DamageCase{.name = "GarbageOverAnIndexPage",
                   .make = [](TestDir &dir) {
                       dir.makeDatabase(classifierSql("CODE TEXT PRIMARY KEY"));
                       overwritePage(Database, middlePage(Database, "sqlite_autoindex_OKUN_1"), layout(Database).pageSize);
                   },
                   .records = 2000, .searchText = "связи", .searchError = MalformedAtRead},
        DamageCase{.name = "OkunIsAView",
                   .make = [](TestDir &dir) {
                       dir.makeDatabase("CREATE TABLE DATA (CODE TEXT, NAME TEXT, CONTR TEXT, KIND INTEGER);"
                                        "INSERT INTO DATA VALUES ('010000', 'Ремонт обуви', '5', 1),"
                                        "('020000', 'Услуги связи', '1', 1), ('030000', 'Скрытые услуги', '2', 0);"
                                        "CREATE VIEW OKUN AS SELECT CODE, NAME, CONTR FROM DATA WHERE KIND = 1;");
                   },
                   .records = 2, .searchText = "связи", .landsOn = {"020000", "020000"}},
        DamageCase{.name = "AViewOverAMissingTable",
                   .make = [](TestDir &dir) {
                       dir.makeDatabase("CREATE TABLE DATA (CODE TEXT, NAME TEXT, CONTR TEXT);"
                                        "CREATE VIEW OKUN AS SELECT * FROM DATA; DROP TABLE DATA;");
                   },
                   .openError = "SQL Error: SQL logic error: no such table: main.DATA.", .searchText = "связи",
                   .searchError = "SQL Error: SQL logic error: no such table: main.DATA."},
        // A name of 1 MB: the engine finds the word at its end, the field holds 1200 bytes.
        DamageCase{.name = "NameOfOneMegabyte",
                   .make = [](TestDir &dir) {
                       dir.makeDatabase("CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);"
                                        "INSERT INTO OKUN VALUES ('010000', 'Услуги связи', '1'),"
                                        "('020000', 'Услуги ' || replace(hex(zeroblob(524288)), '00', 'ж') || ' финал', '2');");
                   },
                   .records = 2, .searchText = "финал", .landsOn = {"020000", "020000"},
                   .check = [] {
                       std::string first1200 = "Услуги ";
                       while (first1200.size() < 1199)
                           first1200 += "ж";
                       first1200 += "\xD0"; // the cut falls inside a letter
                       EXPECT_EQ(Data1->ZTableCODEVDT.currentValue(FieldNAME), first1200);
                   }},
        // Bytes that are not UTF-8 reach the fields unchanged; the search locates such a code
        // byte for byte.
        DamageCase{.name = "InvalidUtf8",
                   .make = [](TestDir &dir) {
                       dir.makeDatabase("CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);"
                                        "INSERT INTO OKUN VALUES (CAST(X'3031FF30' AS TEXT), CAST(X'C0AFD0FE' AS TEXT), '1'),"
                                        "(CAST(X'3032E282' AS TEXT), 'Ремонт ' || CAST(X'D1FFD0' AS TEXT) || ' обуви',"
                                        " CAST(X'80' AS TEXT));");
                   },
                   .records = 2, .searchText = "обуви", .landsOn = {CodeNotUtf8, CodeNotUtf8},
                   .check = [] {
                       EXPECT_EQ(Data1->ZTableCODEVDT.value(0, FieldNAME), "\xC0\xAF\xD0\xFE");
                       EXPECT_EQ(Data1->ZTableCODEVDT.currentValue(FieldCONTR), "\x80");
                   }},
        // Control characters and a zero byte inside a code: found by the code's beginning and
        // located with the zero byte and what follows it.
        DamageCase{.name = "ControlCharacters",
                   .make = [](TestDir &dir) {
                       dir.makeDatabase("CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);"
                                        "INSERT INTO OKUN VALUES ('020000', 'Услуги' || char(9) || 'связи', '1'),"
                                        "(CAST(X'3031003032' AS TEXT), 'Звонок' || char(7, 8, 13, 10, 27, 127) || 'конец', char(0)),"
                                        "('030000', char(1, 2, 3, 4, 5, 6, 11, 12, 14, 31), char(9));");
                   },
                   .records = 3, .searchText = "01", .landsOn = {CodeWithZero, CodeWithZero},
                   .check = [] { EXPECT_EQ(Data1->ZTableCODEVDT.currentValue(FieldCONTR), std::string(1, '\0')); }},
        DamageCase{.name = "ATabInTheSearchText",
                   .make = [](TestDir &dir) {
                       dir.makeDatabase("CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);"
                                        "INSERT INTO OKUN VALUES ('010000', 'Услуги связи', '1'),"
                                        "('020000', 'Услуги' || char(9) || 'связи', '2');");
                   },
                   .records = 2, .searchText = "услуги\tсвязи", .landsOn = {"020000", "020000"}},
        // A code longer than its field: the search finds the whole code, the table holds its
        // first 24 bytes, so the locate misses and the user is told nothing was found.
        DamageCase{.name = "CodeLongerThanItsField",
                   .make = [](TestDir &dir) {
                       dir.makeDatabase("CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);"
                                        "INSERT INTO OKUN VALUES ('0101010101010101010101010101', 'Длинный код', '1');");
                   },
                   .records = 1, .searchText = "Длинный"},
        // Deleted while the program runs: the connection still holds the file open, and the
        // engine goes on reading it through that descriptor with no error; nothing comes back.
        DamageCase{.name = "DeletedWhileRunning",
                   .make = [](TestDir &dir) { dir.makeDatabase(SmallSql); },
                   .records = 3,
                   .whileRunning = [] { fs::remove(Database); },
                   .searchText = "связи", .landsOn = {"020000", "020100"},
                   .check = [] { EXPECT_FALSE(fs::exists(Database)); }},
        // Replaced by another file under the same name: the connection still reads the old one.
        DamageCase{.name = "ReplacedWhileRunning",
                   .make = [](TestDir &dir) { dir.makeDatabase(SmallSql); },
                   .records = 3,
                   .whileRunning = [] {
                       execSql("BASE/other.db", "CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);"
                                                "INSERT INTO OKUN VALUES ('990000', 'Услуги связи', '9');");
                       fs::rename("BASE/other.db", Database);
                   },
                   .searchText = "связи", .landsOn = {"020000", "020100"}},
        // Overwritten in place: the next search reads the new bytes and reports the engine's
        // error; the rows already read stay in the grid.
        DamageCase{.name = "OverwrittenWhileRunning",
                   .make = [](TestDir &dir) { dir.makeDatabase(SmallSql); },
                   .records = 3,
                   .whileRunning = [] { overwritePage(Database, 1, std::uint32_t(fs::file_size(Database))); },
                   .searchText = "связи", .searchError = "SQL Error: file is not a database: file is not a database."},
        // Views that never end stop at the bounds: the rows kept, or the engine's steps when the
        // view returns nothing or sorts; the search, which sorts what it finds, at the steps.
        DamageCase{.name = "AViewThatNeverEnds",
                   .make = [](TestDir &dir) { dir.makeDatabase(Hundred + "CREATE VIEW OKUN AS " + Endless + ";"); },
                   .openError = "Too many records in OKUN: a classifier has far fewer than 5000.", .searchText = "связи",
                   .searchError = StepsRunOut, .bounds = SmallBounds},
        DamageCase{.name = "AViewThatNeverEndsAndReturnsNothing",
                   .make = [](TestDir &dir) { dir.makeDatabase(Hundred + "CREATE VIEW OKUN AS SELECT * FROM (" + Endless + ") WHERE CODE = 'x';"); },
                   .openError = StepsRunOut, .searchText = "связи", .searchError = StepsRunOut, .bounds = SmallBounds},
        DamageCase{.name = "AViewThatSortsWithoutEnd",
                   .make = [](TestDir &dir) { dir.makeDatabase(Hundred + "CREATE VIEW OKUN AS " + Endless + " ORDER BY CODE DESC;"); },
                   .openError = StepsRunOut, .searchText = "010", .searchError = StepsRunOut, .bounds = SmallBounds},
        DamageCase{.name = "EmptiedWhileRunning",
                   .make = [](TestDir &dir) { dir.makeDatabase(SmallSql); },
                   .records = 3,
                   .whileRunning = [] { cutTo(0); },
                   .searchText = "связи", .searchError = NoTable}),
    [](const testing::TestParamInfo<DamageCase> &info) { return std::string(info.param.name); });

// --- Engine libraries that are not whole or not for this machine, in the start-up probe ---

const std::string NotLoadable = "Client-Library BASE/libsqlite3.so found but could not be loaded. "
                                "Check compile-target and library compatibility!.";

struct LibraryCase
{
    const char *name;
    std::function<std::string(const std::string &engine)> library; // the bytes put in BASE/
};

void PrintTo(const LibraryCase &c, std::ostream *os)
{
    *os << c.name;
}

class DamagedLibrary : public testing::TestWithParam<LibraryCase>
{
};

TEST_P(DamagedLibrary, IsReportedAndTheEmptyWindowEndsNormally)
{
    TestDir dir;
    fs::create_directories("BASE");
    const std::string bytes = GetParam().library(TestDir::readFile(OKUN_TEST_ENGINE));
    std::ofstream(platform::engineLibraryLocation(), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    QProcess probe;
    probe.start(QStringLiteral(OKUN_PROBE), {QStringLiteral("--box=ok"), QStringLiteral("--then=exit")});
    const bool ended = probe.waitForFinished(60000);
    // The probe's error output, a sanitizer's report among it, goes with any failure.
    const std::string errors = probe.readAllStandardError().toStdString();
    ASSERT_TRUE(ended) << "the probe did not end\n" << errors;
    ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit) << errors;
    EXPECT_EQ(probe.exitCode(), 0) << errors;

    const QStringList report = QString::fromUtf8(probe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GE(report.size(), 3) << errors;
    const std::string escapedTail = "\\r\\rPress OK to ignore and risk data corruption.\\rPress Cancel to kill the program.";
    EXPECT_EQ(report[0].toStdString(), "box Справочник ОКУН " OKUN_VERSION "|" + NotLoadable + escapedTail);
    EXPECT_TRUE(report[1].startsWith(u"shown visible=1 ") && report[1].contains(u" rows=0 ")) << report[1].toStdString();
    EXPECT_EQ(report.back(), QStringLiteral("return 0"));
    EXPECT_EQ(TestDir::readFile(platform::engineLibraryLocation()), bytes);
}

std::string withMachine(std::string elf, std::uint16_t machine)
{
    std::memcpy(elf.data() + offsetof(Elf64_Ehdr, e_machine), &machine, sizeof machine);
    return elf;
}

// The smallest 32-bit shared object header for i386: no segments at all.
std::string elf32()
{
    Elf32_Ehdr header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = ELFCLASS32;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_DYN;
    header.e_machine = EM_386;
    header.e_version = EV_CURRENT;
    header.e_ehsize = sizeof header;
    header.e_phentsize = sizeof(Elf32_Phdr);
    header.e_shentsize = sizeof(Elf32_Shdr);
    return std::string(reinterpret_cast<const char *>(&header), sizeof header);
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, DamagedLibrary,
    testing::Values(
        LibraryCase{"Empty", [](const std::string &) { return std::string(); }},
        LibraryCase{"CutInsideTheElfHeader", [](const std::string &e) { return e.substr(0, 20); }},
        LibraryCase{"OnlyTheElfHeader", [](const std::string &e) { return e.substr(0, sizeof(Elf64_Ehdr)); }},
        LibraryCase{"CutAtAQuarter", [](const std::string &e) { return e.substr(0, e.size() / 4); }},
        LibraryCase{"CutInTheMiddle", [](const std::string &e) { return e.substr(0, e.size() / 2); }},
        LibraryCase{"LastByteMissing", [](const std::string &e) { return e.substr(0, e.size() - 1); }},
        LibraryCase{"BuiltForArm64", [](const std::string &e) { return withMachine(e, EM_AARCH64); }},
        LibraryCase{"BuiltForI386", [](const std::string &) { return elf32(); }}),
    [](const testing::TestParamInfo<LibraryCase> &info) { return std::string(info.param.name); });

} // namespace
