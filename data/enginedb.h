#pragma once

// Small owners of an engine connection and a statement, over the engine that engine::load() has
// loaded. Failures are EDatabaseError (a std::runtime_error) with the engine's message and its
// primary result code.
#include "data/dataerror.h"
#include "data/sqliteengine.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace enginedb {

// An open database that is closed on every way out.
class Database final
{
public:
    explicit Database(const std::string &file, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
    {
        const int rc = engine::api().open_v2(file.c_str(), &m_db, flags, nullptr);
        if (rc != SQLITE_OK) {
            const std::string message = engine::sqlErrorMessage(m_db, rc);
            engine::api().close(m_db);
            throw EDatabaseError(file + ": " + message, rc & 0xFF);
        }
    }
    ~Database() { engine::api().close(m_db); }
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    [[nodiscard]] sqlite3 *handle() const { return m_db; }

    void exec(const std::string &sql) const
    {
        char *error = nullptr;
        const int rc = engine::api().exec(m_db, sql.c_str(), nullptr, nullptr, &error);
        if (rc != SQLITE_OK) {
            const std::string message = engine::sqlErrorMessage(m_db, rc, error);
            engine::api().free(error);
            throw EDatabaseError(message, rc & 0xFF);
        }
    }

    // Closes now and reports what the engine says (a last write may fail here).
    void close()
    {
        const int rc = engine::api().close(m_db);
        if (rc != SQLITE_OK)
            throw EDatabaseError(engine::sqlErrorMessage(m_db, rc), rc & 0xFF);
        m_db = nullptr;
    }

private:
    sqlite3 *m_db = nullptr;
};

class Statement final
{
public:
    Statement(const Database &db, const char *sql) : Statement(db.handle(), sql) {}
    Statement(sqlite3 *db, const char *sql) : m_db(db)
    {
        const int rc = engine::api().prepare_v2(m_db, sql, -1, &m_stmt, nullptr);
        if (rc != SQLITE_OK)
            throw EDatabaseError(engine::sqlErrorMessage(m_db, rc), rc & 0xFF);
    }
    // The first statement of `sql`, which may hold more: `tail` is set to where the others begin.
    // Text with no statement in it (a lone ';') leaves handle() null, and step() done at once.
    Statement(sqlite3 *db, std::string_view sql, const char **tail) : m_db(db)
    {
        const int rc = engine::api().prepare_v2(m_db, sql.data(), static_cast<int>(sql.size()), &m_stmt, tail);
        if (rc != SQLITE_OK)
            throw EDatabaseError(engine::sqlErrorMessage(m_db, rc), rc & 0xFF);
    }
    ~Statement() { engine::api().finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    [[nodiscard]] sqlite3_stmt *handle() const { return m_stmt; }

    // The text must stay alive until the next call of run().
    void bind(int index, std::string_view text)
    {
        const int rc = engine::api().bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
        if (rc != SQLITE_OK)
            throw EDatabaseError(engine::sqlErrorMessage(m_db, rc), rc & 0xFF);
    }

    void run()
    {
        const int rc = engine::api().step(m_stmt);
        engine::api().reset(m_stmt);
        if (rc != SQLITE_DONE)
            throw EDatabaseError(engine::sqlErrorMessage(m_db, rc), rc & 0xFF);
    }

    // One step of a query: true with a row, false at the end.
    bool step()
    {
        if (!m_stmt)
            return false;
        const int rc = engine::api().step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            throw EDatabaseError(engine::sqlErrorMessage(m_db, rc), rc & 0xFF);
        return false;
    }

    [[nodiscard]] std::string text(int column) const
    {
        const auto *value = reinterpret_cast<const char *>(engine::api().column_text(m_stmt, column));
        return value ? std::string(value, static_cast<std::size_t>(engine::api().column_bytes(m_stmt, column)))
                     : std::string();
    }

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
};

} // namespace enginedb
