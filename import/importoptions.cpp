/*
 * Words a requested stop, filed under the database's path, and a failure of the input, filed under
 * the input's.
 */
#include "import/importoptions.h"

void ImportStop::stopped(const ImportOptions &options)
{
    throw ImportError(ImportError::Kind::Stopped, "interrupted; " + options.database + " is left as it was", options.database);
}

ImportError inputFailure(ImportError::Kind kind, const std::string &input, std::size_t line, const std::string &words,
                         std::string detail)
{
    return ImportError(kind, input + (line ? ":" + std::to_string(line) : std::string()) + ": " + words, input, line,
                       std::move(detail));
}
