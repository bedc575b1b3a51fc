#pragma once

// Where the programs installed on Linux find the demo's run folder and its engine, for a first
// classifier in the user's folder: the import window and okunmkdb link its engine to where the
// demo's engine link leads, as the launcher does (packaging/okun.sh.in). The layout itself is
// written in cmake/okunlayout.cmake.
#include <string>

// The installed demo's run folder for a program in `programFolder`, lexically normal (whether
// it is there or not); empty where no such layout is installed (Windows).
[[nodiscard]] std::string installedRunFolder(const std::string &programFolder);

// Where the engine link `link` leads, read one step (so that a link to a library's soname
// outlives the library's upgrades): a relative target taken from the link's folder, an absolute
// one as it is. A file that is no link stands for itself; empty when nothing lies there.
[[nodiscard]] std::string engineLinkTarget(const std::string &link);

// Where the installed demo's engine link leads for a program in `programFolder`; empty when
// no demo is installed beside it.
[[nodiscard]] std::string installedEngineTarget(const std::string &programFolder);
