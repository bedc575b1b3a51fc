/*
 * Passes an uncaught error to the installed error box entry or, without one, prints it and aborts.
 */
#include "ui/guard.h"

#include <cstdio>
#include <cstdlib>

namespace {

ErrorBoxEntry g_errorBox = nullptr;

} // namespace

void setErrorBoxEntry(ErrorBoxEntry entry) noexcept
{
    g_errorBox = entry;
}

void reportUncaught(const std::exception_ptr &error) noexcept
{
    if (g_errorBox) {
        g_errorBox(error);
        return;
    }
    const char *message = "an error that says nothing of itself";
    try {
        // An exception_ptr gives no direct access to its object, so it is rethrown to read what().
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        message = e.what();
    } catch (...) {
    }
    std::fprintf(stderr, "Unhandled error: %s\n", message);
    std::abort();
}
