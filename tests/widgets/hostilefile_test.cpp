// Classifier files made to turn the engine against the user who opens them: a journal that names
// another file for the engine to delete, changes waiting to be written into the file, links and
// pipes in the classifier's place, markup and giant texts in the engine's messages, virtual
// tables, computed giants, views that never end and pragma functions. Each is opened the way the
// program opens it, when the main window is first shown, and searched where a search goes
// through the open again. The open ends with the error box or with the grid's rows, the folder's
// path shows in no cell, and no file in the folder appears, changes or vanishes, while the
// program runs or after it has closed the classifier.
#include "data/dt1.h"
#include "data/platform.h"
#include "data/sqliteengine.h"
#include "tests/support/errorboxes.h"
#include "tests/support/programobjects.h"
#include "tests/support/shownprogram.h"
#include "tests/support/testdir.h"
#include "ui/about/abt.h"
#include "ui/main/mnfrm.h"
#include "ui/main/rxdbgrid.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string Database = "BASE/okun.db";
const std::string Tail = "\r\rPress OK to ignore and risk data corruption.\rPress Cancel to kill the program.";
// No box shows a message of more than this many characters: a longer one is cut.
constexpr qsizetype ShownAtMost = 5000;

const char *const SmallSql = "CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);"
                             "INSERT INTO OKUN VALUES ('010000', 'Услуги по ремонту обуви', '5'),"
                             "('020000', 'Услуги связи', '1'), ('020100', 'Почтовые услуги связи', '4');";

void writeFile(const fs::path &file, const std::string &bytes)
{
    std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// --- What lies in the folder -----------------------------------------------------------------

// Each entry's type and, for a file, its bytes, for a link, its target. A pipe is not read.
struct Entry
{
    fs::file_type type = fs::file_type::none;
    std::string content;
    bool operator==(const Entry &) const = default;
};

using Snapshot = std::map<std::string, Entry>;

Snapshot snapshot(const fs::path &root)
{
    Snapshot entries;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(root)) {
        const fs::file_type type = entry.symlink_status().type();
        std::string content;
        if (type == fs::file_type::regular)
            content = TestDir::readFile(entry.path());
        else if (type == fs::file_type::symlink)
            content = fs::read_symlink(entry.path()).string();
        entries[entry.path().lexically_relative(root).string()] = {type, std::move(content)};
    }
    return entries;
}

std::vector<std::string> differences(const Snapshot &before, const Snapshot &after)
{
    std::vector<std::string> found;
    for (const auto &[name, entry] : before) {
        const auto now = after.find(name);
        if (now == after.end())
            found.push_back("vanished: " + name);
        else if (now->second != entry)
            found.push_back("changed: " + name);
    }
    for (const auto &[name, entry] : after)
        if (!before.contains(name))
            found.push_back("appeared: " + name);
    return found;
}

// --- Files left by a connection of the test's own ------------------------------------------

class Connection final
{
public:
    explicit Connection(const std::string &file)
    {
        if (engine::api().open(file.c_str(), &m_db) != SQLITE_OK)
            throw std::runtime_error("cannot open " + file);
    }
    ~Connection() { engine::api().close(m_db); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    void exec(const std::string &sql)
    {
        char *error = nullptr;
        if (engine::api().exec(m_db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string message = error ? error : "";
            engine::api().free(error);
            throw std::runtime_error("SQL failed: " + message);
        }
    }

private:
    sqlite3 *m_db = nullptr;
};

const char *const Change = "UPDATE OKUN SET NAME = NAME || ' (изменено)';";

struct Interrupted
{
    std::string database; // okun.db as the change found it
    std::string sideFile; // the journal or the -wal file the change had written so far
};

// A change in rollback mode stopped before its commit: the journal holds the pages as they were
// (the file is as the change found it, its pages changed only in memory).
Interrupted interruptedChange(TestDir &dir)
{
    dir.makeDatabase(SmallSql);
    Interrupted left;
    {
        Connection writer(Database);
        writer.exec(std::string("PRAGMA journal_mode = DELETE; BEGIN;") + Change);
        left = {TestDir::readFile(Database), TestDir::readFile(Database + "-journal")};
        writer.exec("ROLLBACK;");
    }
    if (left.sideFile.empty())
        throw std::runtime_error("the change wrote no journal");
    return left;
}

// A committed change in WAL mode not yet written into the file: it waits in the -wal file.
Interrupted waitingWalChange(TestDir &dir)
{
    dir.makeDatabase(SmallSql);
    Interrupted left;
    {
        Connection writer(Database);
        writer.exec(std::string("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;") + Change);
        left = {TestDir::readFile(Database), TestDir::readFile(Database + "-wal")};
    } // closing writes the change into the file and removes the -wal and -shm files
    if (left.sideFile.empty())
        throw std::runtime_error("the change left no -wal file");
    return left;
}

const std::string JournalMagic("\xD9\xD5\x05\xF9\x20\xA1\x63\xD7", 8);

std::string bigEndian32(std::uint32_t value)
{
    std::string bytes;
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += char(value >> shift & 0xFF);
    return bytes;
}

std::uint32_t readBigEndian32(const std::string &bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = at; i < at + 4; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes.at(i));
    return value;
}

// The journal as a commit leaves it once it has synced it, before it writes the file: until
// then its header's magic number is zeros, which tells the engine there is nothing to roll
// back; from then on it holds the magic and the count of the pages that follow.
std::string synced(std::string journal)
{
    const std::uint32_t sectorSize = readBigEndian32(journal, 20);
    const std::uint32_t pageSize = readBigEndian32(journal, 24);
    const auto pages = std::uint32_t((journal.size() - sectorSize) / (pageSize + 8));
    return journal.replace(0, 12, JournalMagic + bigEndian32(pages));
}

// The record at a rollback journal's end that names the super-journal of its transaction, which
// the engine deletes once it has rolled the journal back: the name, its length, the sum of its
// bytes and the magic number.
std::string superJournalRecord(const std::string &name)
{
    std::uint32_t sum = 0;
    for (const char c : name)
        sum += std::uint32_t(c);
    return name + bigEndian32(std::uint32_t(name.size())) + bigEndian32(sum) + JournalMagic;
}

const std::string Victim = "notes/victim.txt";

// A hot journal whose super-journal is a file of the user's, named as the engine will resolve it.
void hotJournalNaming(TestDir &dir, const std::string &superJournal)
{
    const Interrupted left = interruptedChange(dir);
    fs::create_directories(fs::path(Victim).parent_path());
    writeFile(Victim, "Мои заметки\n");
    writeFile(Database, left.database);
    writeFile(Database + "-journal", synced(left.sideFile) + superJournalRecord(superJournal));
}

// A program that opened the pipe to read would wait there for a writer, and its read for data:
// this writer comes to every reader and goes at once, writing nothing, so the read ends.
class PipeWriter final
{
public:
    explicit PipeWriter(std::string pipe) : m_pipe(std::move(pipe)), m_thread([this] {
        for (int writer; !m_stop && (writer = ::open(m_pipe.c_str(), O_WRONLY)) >= 0;)
            ::close(writer);
    })
    {
    }
    ~PipeWriter()
    {
        m_stop = true;
        // A reader of its own lets the writer's last open return.
        const int reader = ::open(m_pipe.c_str(), O_RDONLY | O_NONBLOCK);
        m_thread.join();
        ::close(reader);
    }
    PipeWriter(const PipeWriter &) = delete;
    PipeWriter &operator=(const PipeWriter &) = delete;

private:
    std::string m_pipe;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

// --- Classifiers whose OKUN is a view -------------------------------------------------------

std::function<void(TestDir &)> classifier(std::string sql)
{
    return [sql = std::move(sql)](TestDir &dir) { dir.makeDatabase(sql); };
}

// OKUN over a table of this name that is no longer there: the engine's message holds the name.
void viewOverMissingTable(TestDir &dir, const std::string &table)
{
    const std::string quoted = "\"" + table + "\"";
    dir.makeDatabase("CREATE TABLE " + quoted + " (CODE TEXT, NAME TEXT, CONTR TEXT);"
                     "CREATE VIEW OKUN AS SELECT * FROM " + quoted + "; DROP TABLE " + quoted + ";");
}

// A table t of `rows` rows numbered i from 1, with a text x made by `text` from i.
std::string numberedTable(int rows, const std::string &text)
{
    return "CREATE TABLE t (i INTEGER, x TEXT);"
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(rows) + ") "
           "INSERT INTO t SELECT i, " + text + " FROM n;";
}

// --- The cases ------------------------------------------------------------------------------

struct HostileCase
{
    const char *name = nullptr;
    std::function<void(TestDir &)> make{};
    std::vector<std::string> boxSays{}; // what the open's error box says; none: it opens
    int records = 0;                     // the rows the grid then shows
    bool cut = false;                    // the message is cut for the box and ends with «…» and the full stop
    std::string searchText{};            // a search after the open, when given
    std::vector<std::string> searchSays{}; // what its error box says; none: it lands on searchLandsOn
    std::string searchLandsOn{};
    std::optional<StatementBounds> bounds{};
};

void PrintTo(const HostileCase &c, std::ostream *os)
{
    *os << c.name;
}

// The first bytes of a box's text, for a failure's message.
std::string excerpt(const std::string &text)
{
    return text.size() <= 300 ? text : text.substr(0, 300) + "...";
}

class HostileFile : public testing::TestWithParam<HostileCase>
{
protected:
    void TearDown() override { destroyProgramObjects(m_form, m_about, m_data); }

    void start() { showProgram(m_form, m_about, m_data, GetParam().bounds); }

    // The one box of a step, saying each of `says`; or none when `says` is empty.
    void expectBox(const char *step, const std::vector<std::string> &says, bool cut = false)
    {
        if (says.empty()) {
            EXPECT_TRUE(m_boxes.empty()) << step << ": " << excerpt(m_boxes.front());
        } else if (m_boxes.size() != 1) {
            ADD_FAILURE() << step << ": " << m_boxes.size() << " boxes instead of one";
        } else {
            const std::string &text = m_boxes.front();
            for (const std::string &part : says)
                EXPECT_NE(text.find(part), std::string::npos)
                    << step << ": «" << part << "» not in " << excerpt(text);
            ASSERT_TRUE(text.ends_with(Tail)) << step << ": " << excerpt(text);
            const QString message = QString::fromStdString(text.substr(0, text.size() - Tail.size()));
            EXPECT_LE(message.size(), ShownAtMost) << step;
            if (cut) {
                EXPECT_TRUE(message.endsWith(QStringLiteral("….")))
                    << step << ": ends with " << message.right(20).toStdString();
            }
        }
        m_boxes.clear();
    }

    void expectNoCellShowsTheFolder()
    {
        const QAbstractItemModel *model = grid()->model();
        const QString folder = QString::fromStdString(m_dir.path().string());
        for (int row = 0; row < model->rowCount(); ++row)
            for (int column = 0; column < model->columnCount(); ++column)
                EXPECT_FALSE(model->index(row, column).data().toString().contains(folder))
                    << "row " << row << ", column " << column;
    }

    QLineEdit *edit() const { return m_form->findChild<QLineEdit *>(QStringLiteral("EditFind")); }
    TRxDBGrid *grid() const { return m_form->findChild<TRxDBGrid *>(QStringLiteral("RxDBGridCode")); }

    TestDir m_dir;
    std::unique_ptr<TData1> m_data;
    std::unique_ptr<TFormMain> m_form;
    std::unique_ptr<TAbout> m_about;
    RecordedErrorBoxes m_recorded;
    std::vector<std::string> &m_boxes = m_recorded.texts;
    std::optional<PipeWriter> m_pipeWriter;
};

TEST_P(HostileFile, EndsWithTheBoxOrTheRowsAndLeavesEveryFileAlone)
{
    const HostileCase &c = GetParam();
    c.make(m_dir);
    if (fs::is_fifo(fs::symlink_status(Database)))
        m_pipeWriter.emplace(Database);
    const Snapshot before = snapshot(m_dir.path());

    start();
    ASSERT_FALSE(HasFatalFailure());
    expectBox("the open", c.boxSays, c.cut);
    EXPECT_EQ(grid()->model()->rowCount(), c.records);

    if (!c.searchText.empty()) {
        edit()->setText(QString::fromStdString(c.searchText));
        edit()->setFocus();
        QTest::keyClick(edit(), Qt::Key_Return);
        expectBox("the search", c.searchSays);
        if (c.searchSays.empty()) {
            EXPECT_EQ(Data1->ZTableCODEVDT.currentValue(FieldCODE), c.searchLandsOn);
        }
    }
    expectNoCellShowsTheFolder();
    EXPECT_EQ(differences(before, snapshot(m_dir.path())), std::vector<std::string>{}) << "while the program runs";

    destroyProgramObjects(m_form, m_about, m_data);
    EXPECT_EQ(differences(before, snapshot(m_dir.path())), std::vector<std::string>{}) << "once the program has closed";
}

const std::string SqlError = "SQL Error:";
const std::string HtmlTable = "<img src='IMG'><a href='file:///etc/passwd'>Обновить справочник</a>";

INSTANTIATE_TEST_SUITE_P(
    Files, HostileFile,
    testing::Values(
        // A journal left hot by a change that never ended names a file of the user's as its
        // super-journal; rolled back, the engine would delete that file.
        HostileCase{.name = "HotJournalNamingAFileByItsFullPath",
                    .make = [](TestDir &dir) { hotJournalNaming(dir, (dir.path() / Victim).string()); },
                    .boxSays = {SqlError, "readonly"}, .searchText = "связи", .searchSays = {SqlError, "readonly"}},
        HostileCase{.name = "HotJournalNamingAFileFromTheCurrentFolder",
                    .make = [](TestDir &dir) { hotJournalNaming(dir, Victim); },
                    .boxSays = {SqlError, "readonly"}, .searchText = "связи", .searchSays = {SqlError, "readonly"}},
        // Changes waiting in the -wal file would be written into the classifier.
        HostileCase{.name = "WalChangesWaiting",
                    .make = [](TestDir &dir) {
                        const Interrupted left = waitingWalChange(dir);
                        writeFile(Database, left.database);
                        writeFile(Database + "-wal", left.sideFile);
                    },
                    .boxSays = {SqlError}, .searchText = "связи", .searchSays = {SqlError}},
        // In WAL mode with nothing waiting, the file holds every row: it is read as it is.
        HostileCase{.name = "WalModeAlone",
                    .make = [](TestDir &dir) {
                        dir.makeDatabase(SmallSql);
                        execSql(Database, "PRAGMA journal_mode = WAL;");
                    },
                    .records = 3, .searchText = "связи", .searchLandsOn = "020000"},
        // Beside an empty file, the engine would delete the journal or the -wal file.
        HostileCase{.name = "EmptyFileBesideAJournal",
                    .make = [](TestDir &dir) {
                        const Interrupted left = interruptedChange(dir);
                        writeFile(Database, "");
                        writeFile(Database + "-journal", synced(left.sideFile));
                    },
                    .boxSays = {SqlError}, .searchText = "связи", .searchSays = {SqlError}},
        HostileCase{.name = "EmptyFileBesideAWal",
                    .make = [](TestDir &dir) {
                        const Interrupted left = waitingWalChange(dir);
                        writeFile(Database, "");
                        writeFile(Database + "-wal", left.sideFile);
                    },
                    .boxSays = {SqlError}, .searchText = "связи", .searchSays = {SqlError}},
        // A link would have the engine read, or create, a file elsewhere.
        HostileCase{.name = "LinkToNothingElsewhere",
                    .make = [](TestDir &dir) {
                        dir.installEngine();
                        fs::create_directories("elsewhere");
                        fs::create_symlink(dir.path() / "elsewhere/okun.db", Database);
                    },
                    .boxSays = {"is a link"}, .searchText = "связи", .searchSays = {"is a link"}},
        HostileCase{.name = "LinkToAClassifier",
                    .make = [](TestDir &dir) {
                        fs::create_directories("elsewhere");
                        dir.makeDatabase(SmallSql, "elsewhere/okun.db");
                        fs::create_symlink(dir.path() / "elsewhere/okun.db", Database);
                    },
                    .boxSays = {"is a link"}, .searchText = "связи", .searchSays = {"is a link"}},
        // A pipe would hold the program waiting for a writer.
        HostileCase{.name = "NamedPipe",
                    .make = [](TestDir &dir) {
                        dir.installEngine();
                        if (mkfifo(Database.c_str(), 0600) != 0)
                            throw std::runtime_error("mkfifo failed");
                    },
                    .boxSays = {"is not a regular file"}, .searchText = "связи",
                    .searchSays = {"is not a regular file"}},
        // Markup in the engine's message: an image from the user's files and a link.
        HostileCase{.name = "MarkupInTheMessage",
                    .make = [](TestDir &dir) {
                        writeFile("picture.png", "not a picture");
                        std::string table = HtmlTable;
                        table.replace(table.find("IMG"), 3, (dir.path() / "picture.png").string());
                        viewOverMissingTable(dir, table);
                    },
                    .boxSays = {SqlError, "<img src='", "'><a href='file:///etc/passwd'>Обновить справочник</a>"}},
        // A name of 1 MB comes back whole in the engine's message; one of 10 MB is longer than
        // the engine reads at all, and the schema that holds it fails to load.
        HostileCase{.name = "MessageOfOneMegabyte",
                    .make = [](TestDir &dir) { viewOverMissingTable(dir, std::string(1'000'000, 'x')); },
                    .boxSays = {SqlError, "no such table: main.xxxxxxxx"}, .cut = true},
        HostileCase{.name = "MessageOfTenMegabytes",
                    .make = [](TestDir &dir) { viewOverMissingTable(dir, std::string(10'000'000, 'x')); },
                    .boxSays = {SqlError}},
        // Reading the full-text table would call fts3_tokenizer on each value and show the
        // engine's pointer in the grid.
        HostileCase{.name = "VirtualTableCallingAFunction",
                    .make = classifier("CREATE VIRTUAL TABLE OKUN USING fts4(CODE, NAME, CONTR, compress=lower,"
                                       " uncompress=fts3_tokenizer);"
                                       "INSERT INTO OKUN_content VALUES (1, 'simple', 'porter', 'simple');"),
                    .boxSays = {SqlError}},
        // A value of a gigabyte, computed as the row is read.
        HostileCase{.name = "ComputedValueOfAGigabyte",
                    .make = classifier("CREATE VIEW OKUN AS SELECT printf('%.*c', 999000000, 'x') AS CODE, 'a' AS NAME,"
                                       " '1' AS CONTR;"),
                    .boxSays = {SqlError}},
        // 10,000 rows of 1,200-byte names: 12 MB, three times the bound.
        HostileCase{.name = "ManyWideRows",
                    .make = classifier(numberedTable(100, "printf('%.*c', 1200, 'w')")
                                       + "CREATE VIEW OKUN AS SELECT a.i || '-' || b.i AS CODE, a.x AS NAME, '1' AS CONTR"
                                         " FROM t a, t b;"),
                    .boxSays = {"Too much text"}, .bounds = StatementBounds{.bytes = std::size_t{4} << 20}},
        // A billion rows to sort before the first comes out.
        HostileCase{.name = "SortWithoutEnd",
                    .make = classifier(numberedTable(1000, "''")
                                       + "CREATE VIEW OKUN AS SELECT a.i || '-' || b.i || '-' || c.i AS CODE, 'n' AS NAME,"
                                         " '1' AS CONTR FROM t a, t b, t c WHERE (a.i + b.i + c.i) % 1000 = 0"
                                         " ORDER BY CODE DESC;"),
                    .boxSays = {"was stopped after 300 ms"}, .bounds = StatementBounds{.milliseconds = 300}},
        HostileCase{.name = "LongLikePattern",
                    .make = classifier(numberedTable(1, "'010000'") + "CREATE VIEW OKUN AS SELECT x AS CODE, x AS NAME,"
                                       " '1' AS CONTR FROM t WHERE x LIKE '%" + std::string(48'998, 'x') + "%';"),
                    .boxSays = {SqlError}},
        // Each of 200 names grows to 4 MB.
        HostileCase{.name = "FunctionBuildingAGiantString",
                    .make = classifier(numberedTable(200, "printf('%.*c', 20, 'a')")
                                       + "CREATE VIEW OKUN AS SELECT i AS CODE, replace(x, 'a', '"
                                       + std::string(200'000, 'b') + "') AS NAME, '1' AS CONTR FROM t;"),
                    .boxSays = {SqlError}},
        // Pragma functions would tell the file's path and how the engine was built.
        HostileCase{.name = "ViewOverTheDatabaseList",
                    .make = classifier("CREATE VIEW OKUN AS SELECT seq AS CODE, file AS NAME, name AS CONTR"
                                       " FROM pragma_database_list;"),
                    .boxSays = {SqlError}},
        HostileCase{.name = "ViewOverTheCompileOptions",
                    .make = classifier("CREATE VIEW OKUN AS SELECT compile_options AS CODE, compile_options AS NAME,"
                                       " '1' AS CONTR FROM pragma_compile_options;"),
                    .boxSays = {SqlError}},
        // Where it ran, only the rows bound would stop it: a small one, soon.
        HostileCase{.name = "RecursionWithoutEnd",
                    .make = classifier("CREATE VIEW OKUN AS WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n)"
                                       " SELECT i AS CODE, 'Услуги' AS NAME, '1' AS CONTR FROM n;"),
                    .boxSays = {SqlError}, .bounds = StatementBounds{.rows = 5000}}),
    [](const testing::TestParamInfo<HostileCase> &info) { return std::string(info.param.name); });

} // namespace
