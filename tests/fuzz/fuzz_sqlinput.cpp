// Any bytes run as SQL input, with small bounds: the run ends within them with the rows of OKUN
// or its error, writes no file (not even a temporary one), and leaves the engine's heap unbounded
// again for the rest of the process.
#include "data/sqliteengine.h"
#include "import/sqlinput.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>

namespace fs = std::filesystem;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// The current directory and the engine's temporary directory: both must stay empty.
const fs::path &scratch()
{
    static const fs::path folder = [] {
        std::random_device random;
        fs::path path = fs::temp_directory_path() / ("okun-fuzz-sql-" + std::to_string(random()));
        fs::create_directories(path);
        fs::current_path(path);
        setenv("SQLITE_TMPDIR", path.c_str(), 1);
        return path;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const bool ready = [] {
        engine::load(OKUN_FUZZ_ENGINE);
        (void)scratch();
        return true;
    }();
    check(ready);
    const std::string_view sql(reinterpret_cast<const char *>(data), size);
    try {
        const auto rows = runConfinedSql(sql, {16 << 20, 2'000'000});
        for (std::size_t i = 0; i < rows.size(); ++i)
            check(rows[i].line == i + 1);
    } catch (const SqlInputError &error) {
        check(error.kind() != SqlInputError::Kind::Interrupted && error.kind() != SqlInputError::Kind::NoEngine);
    }
    check(fs::is_empty(scratch()));
    check(engine::api().hard_heap_limit64(-1) == 0);
    return 0;
}
