#pragma once

// What SQL input may do: create, index, fill and empty the table OKUN of the main database,
// transactions, `PRAGMA foreign_keys=OFF` (which changes nothing) and the functions that a dump
// writes values with. The engine asks the authorizer about each action of a statement as it
// prepares it; the first refusal that tells the user most is kept for the message.
#include <string>

struct sqlite3;

class SqlConfinement final
{
public:
    // Asks the engine to run every statement of `db` past this object from now on.
    void install(sqlite3 *db);

    // Before each statement: nothing refused yet.
    void clear()
    {
        m_refusal.clear();
        m_byKind = false;
    }
    // Why the statement being prepared was refused; empty while it is not.
    [[nodiscard]] const std::string &refusal() const { return m_refusal; }

    // Why a VACUUM, which the authorizer never sees (and whose INTO form writes a file), is refused.
    [[nodiscard]] static std::string vacuumRefusal();

private:
    static int authorize(void *confinement, int action, const char *a, const char *b, const char *database, const char *);

    std::string m_refusal;
    bool m_byKind = false; // refused for what it is rather than for a table it names
};
