# The installed layout, written once. Every other place takes it from here: the programs through
# the header okunlayout.h (configured into the build tree, on every target's include path through
# the core), the launcher, the menu entries and the AppStream description through
# packaging/CMakeLists.txt, and the Windows setup program through okunlayout.nsh, which
# tools/installer.sh hands to makensis.
#
# A run folder is the program's working folder: it holds OKUN_BASE_DIR/, with the classifier
# and the engine in it.
set(OKUN_APP_ID org.example.okun)
set(OKUN_BASE_DIR BASE)
set(OKUN_DATABASE_FILE okun.db)
set(OKUN_LINUX_ENGINE_FILE libsqlite3.so)
set(OKUN_WINDOWS_ENGINE_FILE sqlite3.dll)
if(WIN32)
    set(OKUN_ENGINE_NAME ${OKUN_WINDOWS_ENGINE_FILE})
else()
    set(OKUN_ENGINE_NAME ${OKUN_LINUX_ENGINE_FILE})
endif()
# An error that escapes a program's start-up ends it with this code.
set(OKUN_STARTUP_FAILURE_EXIT_CODE 217)

# Installed on Linux (packaging/CMakeLists.txt): the launcher in bin/, the programs okunimport and
# okunmkdb beside it, the viewer in libexec/okun/, the demo's run folder in share/okun/. The
# programs in bin/ find that run folder by OKUN_BIN_TO_RUN_DIR from their own folder.
# The demo's engine is a link to the system's library by its soname (OKUN_SYSTEM_ENGINE), so
# that it outlives the library's upgrades. Where such a link leads is read one step: a relative
# target from the link's folder, an absolute one as it is (installedEngineTarget in
# import/installedlayout.h, and the launcher, packaging/okun.sh.in); a user's folder with only a
# classifier gets a link there too.
if(NOT WIN32)
    include(GNUInstallDirs)
    set(OKUN_INSTALL_PROGRAM_DIR "${CMAKE_INSTALL_LIBEXECDIR}/okun")
    set(OKUN_INSTALL_RUN_DIR "${CMAKE_INSTALL_DATADIR}/okun")
    file(RELATIVE_PATH OKUN_BIN_TO_PREFIX "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix")
    file(RELATIVE_PATH OKUN_BIN_TO_RUN_DIR "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${OKUN_INSTALL_RUN_DIR}")
    set(OKUN_ENGINE_LINK_TARGET "${OKUN_SYSTEM_ENGINE}")
endif()

set(OKUN_LAYOUT_DIR "${PROJECT_BINARY_DIR}/layout")
configure_file("${CMAKE_CURRENT_LIST_DIR}/okunlayout.h.in" "${OKUN_LAYOUT_DIR}/okunlayout.h" @ONLY)
configure_file("${CMAKE_CURRENT_LIST_DIR}/okunlayout.nsh.in" "${OKUN_LAYOUT_DIR}/okunlayout.nsh" @ONLY)
