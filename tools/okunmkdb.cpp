// Builds a classifier database from a file of SQL statements:
//   okunmkdb <engine library> <database file> <sql file>
#include "data/sqliteengine.h"
#include "tools/classifier.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

std::string readText(const std::string &file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file);
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        throw std::runtime_error("cannot read " + file);
    return text.str();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::cerr << "usage: okunmkdb <engine library> <database file> <sql file>\n";
        return 2;
    }
    const std::string databaseFile = argv[2];
    const bool existed = fs::exists(databaseFile);
    try {
        const std::string sql = readText(argv[3]);
        engine::load(argv[1]);
        executeSql(databaseFile, sql);
    } catch (const std::exception &error) {
        std::cerr << "okunmkdb: " << databaseFile << ": " << error.what() << '\n';
        // A half-built database must not pass for a finished one at the next build.
        if (!existed) {
            std::error_code ignored;
            fs::remove(databaseFile, ignored);
        }
        return 1;
    }
    return 0;
}
