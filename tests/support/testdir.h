#pragma once

#include <filesystem>
#include <string>

// A fresh temporary folder that becomes the current directory for the life of the object,
// laid out like the program's run folder.
class TestDir final
{
public:
    TestDir();
    ~TestDir();
    TestDir(const TestDir &) = delete;
    TestDir &operator=(const TestDir &) = delete;

    [[nodiscard]] const std::filesystem::path &path() const { return m_path; }

    // Creates BASE/ and copies the engine library into it under the program's name.
    void installEngine();
    // Creates BASE/okun.db from SQL statements, through the engine in BASE/ (loaded if needed).
    void makeDatabase(const std::string &sql, const std::string &file = "BASE/okun.db");
    // The bytes of a file, for checking that nothing wrote to it.
    [[nodiscard]] static std::string readFile(const std::filesystem::path &file);

private:
    std::filesystem::path m_previous;
    std::filesystem::path m_path;
};

class TData1;
// Runs the open sequence: "(opened)", or the message of the error that stopped it.
[[nodiscard]] std::string openMessage(TData1 &data);

// Runs SQL on a database file through the loaded engine; throws std::runtime_error on failure.
void execSql(const std::string &file, const std::string &sql);
