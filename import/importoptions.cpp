/*
 * Keeps one process-wide stop flag, of a type that a signal handler may set, which the working
 * code polls and turns into a Stopped error.
 */
#include "import/importoptions.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t g_stopRequested = 0;

} // namespace

void requestImportStop() noexcept { g_stopRequested = 1; }

void clearImportStop() noexcept { g_stopRequested = 0; }

bool importStopRequested() noexcept { return g_stopRequested != 0; }

void stopIfAsked(const ImportOptions &options)
{
    if (g_stopRequested)
        throw ImportError(ImportError::Kind::Stopped, "interrupted; " + options.database + " is left as it was",
                          options.database);
}
