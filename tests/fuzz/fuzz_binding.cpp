// Values of any bytes and storage class, stored through the run-time engine and read back
// through the data layer: the table's fields hold each value's first Size bytes (a missing
// column reads as empty text, a null as null), locate finds every key, and the query and its
// bound parameters return the bytes unchanged.
#include "data/sqliteengine.h"
#include "data/zconnection.h"
#include "data/zreadonlyquery.h"
#include "data/ztable.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// Aborting ends the process with a signal, which the fuzzer records as a crash together with its
// input. Unlike assert, this also works when NDEBUG is defined.
void check(bool condition)
{
    if (!condition)
        std::abort();
}

// The entry points the program does not use, for storing blobs and integers.
struct Binders
{
    decltype(&sqlite3_bind_blob) bindBlob = nullptr;
    decltype(&sqlite3_bind_int64) bindInt64 = nullptr;
};

const Binders &binders()
{
    static const Binders b = [] {
        // RTLD_NOLOAD only returns a library that is already in the process, so engine::load must
        // have run before the first call here. The two functions then come from the same loaded
        // engine that prepared the statement they bind to.
        void *library = dlopen(OKUN_FUZZ_ENGINE, RTLD_NOW | RTLD_NOLOAD);
        check(library != nullptr);
        Binders result;
        result.bindBlob = reinterpret_cast<decltype(&sqlite3_bind_blob)>(dlsym(library, "sqlite3_bind_blob"));
        result.bindInt64 = reinterpret_cast<decltype(&sqlite3_bind_int64)>(dlsym(library, "sqlite3_bind_int64"));
        check(result.bindBlob && result.bindInt64);
        return result;
    }();
    return b;
}

// The fuzz target casts a number from 0 to 3 to this type, so a new kind also needs a wider range
// there.
enum class Kind { Null, Text, Blob, Integer };

struct Cell
{
    Kind kind = Kind::Null;
    std::string bytes;       // what is stored (text or blob)
    std::int64_t number = 0; // an integer
    // Gives the text the data layer is expected to return for the stored value: an integer in
    // decimal, so -5 becomes "-5", and text and blob bytes alike unchanged.
    [[nodiscard]] std::optional<std::string> asText() const
    {
        switch (kind) {
        case Kind::Null: return std::nullopt;
        case Kind::Integer: return std::to_string(number);
        default: return bytes;
        }
    }
};

// A file of this process's own in a folder of its own, removed at the end.
const std::string &databaseFile()
{
    static const std::string file = [] {
        char folder[] = "/tmp/okun-fuzz-binding-XXXXXX";
        check(mkdtemp(folder) != nullptr);
        // Static because the exit handler is a lambda without captures. It is constructed before
        // the handler is registered, so it is destroyed only after the handler has run.
        static std::string made = folder;
        std::atexit([] {
            // The file goes first, since rmdir removes only an empty folder.
            std::remove((made + "/okun.db").c_str());
            rmdir(made.c_str());
        });
        return made + "/okun.db";
    }();
    return file;
}

void exec(sqlite3 *db, const std::string &sql)
{
    check(engine::api().exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // When the input runs out, the provider returns range minimums and empty strings, so even an
    // empty input makes a complete run: no columns and no rows.
    FuzzedDataProvider in(data, size);
    const std::array<std::string, 3> fieldNames = {"CODE", "NAME", "CONTR"};
    std::array<int, 3> sizes{};
    // Small sizes make cut values and equal keys frequent. Size 0 is allowed and turns every value
    // that is not null into empty text.
    for (int &s : sizes)
        s = in.ConsumeBool() ? in.ConsumeIntegralInRange(0, 40) : in.ConsumeIntegralInRange(0, 2000);

    // The table's columns: each field's column may be missing or differ in letter case, and
    // further columns may stand anywhere.
    std::vector<std::string> columns;
    std::array<int, 3> columnOf = {-1, -1, -1};
    for (int f = 0; f < 3; ++f) {
        // 0 leaves the column out, 2 writes its name in lower case, and 1 and 3 keep it as it is.
        const int form = in.ConsumeIntegralInRange(0, 3);
        if (form == 0)
            continue;
        std::string name = fieldNames[f];
        if (form == 2)
            std::transform(name.begin(), name.end(), name.begin(), [](char c) { return char(c - 'A' + 'a'); });
        columns.push_back(name);
    }
    for (int extra = in.ConsumeIntegralInRange(0, 2); extra > 0; --extra)
        columns.push_back("EXTRA" + std::to_string(extra));
    // The seed comes from the input, so a saved input gives the same column order again. Positions
    // can be looked up only after this shuffle.
    std::shuffle(columns.begin(), columns.end(), std::minstd_rand(in.ConsumeIntegral<std::uint32_t>()));
    // Clearing bit 0x20 turns a lower-case letter into upper case: 'c' is 0x63 and becomes 0x43,
    // 'C'. The lengths are compared first so that std::equal cannot read past the field name.
    for (int f = 0; f < 3; ++f)
        for (std::size_t c = 0; c < columns.size(); ++c)
            if (columns[c].size() == fieldNames[f].size()
                && std::equal(columns[c].begin(), columns[c].end(), fieldNames[f].begin(),
                              [](char a, char b) { return (a & ~0x20) == b; }))
                columnOf[f] = static_cast<int>(c);

    std::vector<std::vector<Cell>> rows(in.ConsumeIntegralInRange<std::size_t>(0, 12));
    for (auto &row : rows) {
        row.resize(columns.size());
        for (Cell &cell : row) {
            cell.kind = static_cast<Kind>(in.ConsumeIntegralInRange(0, 3));
            // The second form repeats one byte up to 3000 times, so a few input bytes are enough
            // for a value longer than the largest field size, 2000.
            if (cell.kind == Kind::Integer)
                cell.number = in.ConsumeIntegral<std::int64_t>();
            else if (cell.kind != Kind::Null)
                cell.bytes = in.ConsumeBool() ? in.ConsumeRandomLengthString(64)
                                              : std::string(in.ConsumeIntegralInRange<std::size_t>(0, 3000),
                                                            static_cast<char>(in.ConsumeIntegral<std::uint8_t>()));
        }
    }
    const std::string key = in.ConsumeRandomLengthString(32);
    const std::string parameter = in.ConsumeRandomLengthString(300);

    // The classifier is written by a connection of its own, since the program's connection
    // only reads.
    engine::load(OKUN_FUZZ_ENGINE);
    const SqliteApi &api = engine::api();
    // The path is the same for every input in this process, and CREATE TABLE would fail if the
    // table from the previous run were still there.
    std::remove(databaseFile().c_str());
    sqlite3 *db = nullptr;
    check(api.open_v2(databaseFile().c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK);

    // The columns are declared without a type, so SQLite keeps each value in the storage class it
    // was bound with. A TEXT column, for example, would turn integers into text.
    std::string create = "CREATE TABLE OKUN (";
    std::string insert = "INSERT INTO OKUN VALUES (";
    for (std::size_t c = 0; c < columns.size(); ++c) {
        create += (c ? ", " : "") + columns[c];
        insert += c ? ", ?" : "?";
    }
    // SQLite needs at least one column. The constant NULL takes no parameter, so rows without
    // cells are still inserted and counted.
    if (columns.empty()) {
        create += "EMPTY";
        insert += "NULL";
    }
    exec(db, create + ")");
    sqlite3_stmt *statement = nullptr;
    check(api.prepare_v2(db, (insert + ")").c_str(), -1, &statement, nullptr) == SQLITE_OK);
    for (const auto &row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            const Cell &cell = row[c];
            // SQLite numbers parameters from 1.
            const int position = static_cast<int>(c) + 1;
            // Passing the length keeps embedded zero bytes. An empty string still has a non-null
            // data pointer, so it is stored as an empty value and not as NULL.
            const int length = static_cast<int>(cell.bytes.size());
            switch (cell.kind) {
            case Kind::Null: check(api.bind_null(statement, position) == SQLITE_OK); break;
            case Kind::Text:
                check(api.bind_text(statement, position, cell.bytes.data(), length, SQLITE_TRANSIENT) == SQLITE_OK);
                break;
            case Kind::Blob:
                check(binders().bindBlob(statement, position, cell.bytes.data(), length, SQLITE_TRANSIENT) == SQLITE_OK);
                break;
            case Kind::Integer: check(binders().bindInt64(statement, position, cell.number) == SQLITE_OK); break;
            }
        }
        check(api.step(statement) == SQLITE_DONE);
        // A statement that has been stepped must be reset before it takes new values. Old bindings
        // survive a reset, but the loop binds every position again for each row.
        check(api.reset(statement) == SQLITE_OK);
    }
    // An open statement can make closing the connection fail with SQLITE_BUSY, so it is finalized
    // first.
    api.finalize(statement);
    check(api.close(db) == SQLITE_OK);

    // Declared before the table and the query, which are given its address, so it is destroyed
    // after them.
    ZConnection connection;
    connection.setLibraryLocation(OKUN_FUZZ_ENGINE);
    connection.setDatabase(databaseFile());
    connection.connect();

    ZTable table;
    table.setConnection(&connection);
    table.setTableName("OKUN");
    table.setKeyField("CODE");
    // Fields are added in the order of fieldNames, so the index f used with table.value below
    // means the same field.
    for (int f = 0; f < 3; ++f)
        table.addField(fieldNames[f], sizes[f], sizes[f]);
    table.open();
    check(table.rowCountAll() == rows.size());
    check(table.recNo() == (rows.empty() ? -1 : 0));

    // Works out what the table must hold for row r and field f. The cut counts bytes, not
    // characters: with size 3 the integer 12345 reads as "123". A null stays null whatever the
    // size.
    const auto expectedValue = [&](std::size_t r, int f) -> std::optional<std::string> {
        if (columnOf[f] < 0)
            return std::string();
        std::optional<std::string> text = rows[r][static_cast<std::size_t>(columnOf[f])].asText();
        if (text && text->size() > static_cast<std::size_t>(sizes[f]))
            text->resize(static_cast<std::size_t>(sizes[f]));
        return text;
    };
    // Null and empty text count as different; the contents are compared only when both sides have
    // a value.
    const auto same = [](std::optional<std::string_view> a, const std::optional<std::string> &b) {
        return a.has_value() == b.has_value() && (!a || *a == *b);
    };
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (int f = 0; f < 3; ++f)
            check(same(table.value(static_cast<ZTable::Row>(r), f), expectedValue(r, f)));

    // Locate lands on the first row holding the key, for every stored key and for one more.
    std::vector<std::optional<std::string>> keys;
    // Keys are compared as cut to the field size: with size 3, "ABCD" and "ABCE" are both "ABC",
    // and locate must stop at the first. The index in keys equals the row number.
    for (std::size_t r = 0; r < rows.size(); ++r)
        keys.push_back(expectedValue(r, 0));
    // This key is not cut, so one longer than the field must not be found.
    keys.emplace_back(key);
    keys.emplace_back(std::nullopt);
    for (const auto &k : keys) {
        // The search ends at the last row's key, so the two probes added after the rows cannot
        // find themselves.
        const auto first = std::find(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(rows.size()), k);
        // A failed locate must leave the current record where it was.
        const int before = table.recNo();
        const bool found = table.locate(k ? std::optional<std::string_view>(*k) : std::nullopt);
        check(found == (first != keys.begin() + static_cast<std::ptrdiff_t>(rows.size())));
        check(table.recNo() == (found ? static_cast<int>(first - keys.begin()) : before));
    }

    // The query keeps every value whole.
    ZReadOnlyQuery query;
    query.setConnection(&connection);
    query.setSQL("SELECT * FROM OKUN");
    query.open();
    check(query.recordCount() == static_cast<int>(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r, query.next())
        for (std::size_t c = 0; c < columns.size(); ++c)
            check(same(query.fieldValue(columns[c]), rows[r][c].asText()));
    query.close();

    // Bound parameters reach the engine as they are: embedded zero bytes, invalid UTF-8.
    query.setSQL("SELECT ?1 AS P1, ?2 AS P2, ?3 AS P3");
    // Parameter 2 is left unset and must read as null, while parameter 3 is set to an empty string
    // and must come back empty, not null.
    query.setParam(1, parameter);
    query.setParam(3, std::string());
    query.open();
    check(query.recordCount() == 1);
    check(same(query.fieldValue("P1"), parameter));
    check(same(query.fieldValue("P2"), std::nullopt));
    check(same(query.fieldValue("P3"), std::string()));
    // The table and the query are both still open here, and disconnecting must make both inactive.
    connection.disconnect();
    check(!table.Active() && !query.Active());
    return 0;
}
