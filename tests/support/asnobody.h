#pragma once

// Runs a program as the unprivileged user nobody, for tests about what a user may not do:
// the tests run as root, whom file permissions do not stop.
#ifndef _WIN32

#include <filesystem>
#include <string>
#include <vector>

namespace asnobody {

// Why programs cannot be run as nobody here (not root, or neither setpriv nor runuser on the
// path), or empty when they can. A test skips with this reason.
[[nodiscard]] std::string unavailable();

// A copy of a program or library in `folder` (made when missing) that nobody can read and
// execute: the build tree may sit under a folder only root can enter. `folder` must be one
// nobody can reach, such as one under the test's own folder.
[[nodiscard]] std::filesystem::path reachableCopy(const std::filesystem::path &file, const std::filesystem::path &folder);

// Runs `command` (the program, then its arguments) as nobody:nogroup without supplementary
// groups, in the current directory, with its output and errors in the files named (written
// by root, so anywhere). The current directory is opened to nobody first; a folder above it
// that nobody cannot enter throws std::runtime_error. Returns the exit code, or 128 plus the
// signal that ended it.
int run(const std::vector<std::string> &command, const std::string &outFile, const std::string &errFile);

} // namespace asnobody

#endif
