#pragma once

#include <stdexcept>
#include <string>

// Every failure of the data layer: the message is what the user sees in the error box.
class EDatabaseError : public std::runtime_error
{
public:
    explicit EDatabaseError(const std::string &message, int engineCode = 0)
        : std::runtime_error(message), m_engineCode(engineCode)
    {
    }

    // The engine's primary result code (SQLITE_FULL, SQLITE_CANTOPEN, ...) when the engine
    // refused a call; 0 for a failure that is the program's own.
    [[nodiscard]] int engineCode() const { return m_engineCode; }

private:
    int m_engineCode = 0;
};
