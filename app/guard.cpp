/*
 * Passes an error to the application's handler or, when no TApplication exists, prints its message
 * to stderr and aborts the process.
 */
#include "app/guard.h"

#include "app/application.h"

#include <cstdio>
#include <cstdlib>

void reportUncaught(const std::exception_ptr &error) noexcept
{
    if (TApplication *application = TApplication::instance()) {
        application->handleException(error);
        return;
    }
    const QByteArray message = TApplication::errorMessage(error).toUtf8();
    std::fprintf(stderr, "Unhandled error: %s\n", message.constData());
    std::abort();
}
