/*
 * Works out where an installed program has its run folder and which engine library is meant there.
 * Without OKUN_BIN_TO_RUN_DIR at build time there is no such folder, and the engine target is
 * empty too.
 */
#include "import/installedlayout.h"

#include "data/platform.h"

#include "okunlayout.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

std::string installedRunFolder(const std::string &programFolder)
{
#ifdef OKUN_BIN_TO_RUN_DIR
    return platform::pathText((platform::filePath(programFolder) / OKUN_BIN_TO_RUN_DIR).lexically_normal());
#else
    (void)programFolder;
    return {};
#endif
}

std::string engineLinkTarget(const std::string &link)
{
    const fs::path path = platform::filePath(link);
    std::error_code error;
    const fs::path target = fs::read_symlink(path, error);
    // A relative link counts from its own folder: /a/b/x pointing to ../c/x gives /a/c/x. One link
    // is followed, not a chain.
    if (!error)
        return platform::pathText(target.is_absolute() ? target : (path.parent_path() / target).lexically_normal());
    // read_symlink() also fails on a plain file, which is then its own target.
    return fs::exists(path, error) ? link : std::string();
}

std::string installedEngineTarget(const std::string &programFolder)
{
    const std::string runFolder = installedRunFolder(programFolder);
    if (runFolder.empty())
        return {};
    return engineLinkTarget(platform::pathText(platform::filePath(runFolder) / platform::engineLibraryLocation()));
}
