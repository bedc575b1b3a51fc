/*
 * Starts a command as nobody by putting setpriv or runuser in front of it, then forking and
 * executing the longer line with its output sent to files. A caller asks unavailable first, since
 * run takes runuser for granted when setpriv is not found. reachableCopy and run each open their
 * own folder and then check the whole chain above it, so a closed folder gives a clear exception
 * before the program is started.
 */
#include "tests/support/asnobody.h"

#ifndef _WIN32

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace asnobody {

namespace {

// root's PATH under a test runner may lack the sbin folders, where runuser lives.
std::string findProgram(const std::string &name)
{
    const char *path = std::getenv("PATH");
    // The fixed folders come last, so a program found through PATH wins. An unset PATH leaves an
    // empty first field, which the loop skips.
    std::istringstream folders(std::string(path ? path : "") + ":/usr/sbin:/sbin:/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (folder.empty())
            continue;
        const fs::path candidate = fs::path(folder) / name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
    }
    return {};
}

// nobody owns none of these folders and is in none of their groups, so only the others'
// execute bit lets it through.
void requireEnterable(const fs::path &folder)
{
    // The path is made absolute so that the walk reaches the root, which is its own parent and
    // ends the loop.
    for (fs::path p = fs::absolute(folder);; p = p.parent_path()) {
        struct stat status{};
        if (::stat(p.c_str(), &status) != 0 || (status.st_mode & S_IXOTH) == 0)
            throw std::runtime_error(p.string() + ": the user nobody cannot enter this folder");
        if (p == p.parent_path())
            break;
    }
}

} // namespace

std::string unavailable()
{
    if (::geteuid() != 0)
        return "the tests do not run as root, so they cannot run a program as nobody";
    if (findProgram("setpriv").empty() && findProgram("runuser").empty())
        return "neither setpriv nor runuser is installed, so no program can be run as nobody";
    return {};
}

fs::path reachableCopy(const fs::path &file, const fs::path &folder)
{
    fs::create_directories(folder);
    // Set explicitly because the umask may have closed the new folder. Parents made along with it
    // are not opened, only checked.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                | fs::perms::others_read | fs::perms::others_exec);
    requireEnterable(folder);
    const fs::path copy = fs::absolute(folder / file.filename());
    fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
    fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
                              | fs::perms::others_exec);
    return copy;
}

int run(const std::vector<std::string> &command, const std::string &outFile, const std::string &errFile)
{
    // The test's folder is made with root's umask, which may shut others out.
    fs::permissions(fs::current_path(), fs::perms::others_exec, fs::perm_options::add);
    requireEnterable(fs::current_path());

    std::vector<std::string> line;
    if (const std::string setpriv = findProgram("setpriv"); !setpriv.empty())
        line = {setpriv, "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
    else
        line = {findProgram("runuser"), "-u", "nobody", "-g", "nogroup", "--"};
    line.insert(line.end(), command.begin(), command.end());
    std::vector<char *> argv;
    for (std::string &argument : line)
        argv.push_back(argument.data());
    // execv needs the closing null. The pointers lead into the strings of `line`, which must stay
    // unchanged from here on.
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("cannot start a process");
    if (pid == 0) {
        // Opened while the child is still root; nobody inherits the open descriptors and needs no
        // right to the files.
        const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0)
            ::_exit(126);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Signal 11 gives 139. The child's own 126 (no output file) and 127 (execv failed) look like
    // exit codes of the command.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace asnobody

#endif
