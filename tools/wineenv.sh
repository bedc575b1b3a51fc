# Sourced by the Windows scripts: the Wine environment of one build folder.
#   wine_env ARCH BUILD   sets WINEPREFIX=BUILD/wine and friends, and $wine to the loader
# Debian's `wine` command takes the 32-bit loader whenever wine32 is installed, and that
# loader cannot start programs in a 64-bit prefix, so each architecture names its own.
wine_env() {
    export WINEPREFIX="$2/wine"
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml=" # no offer to install Mono or Gecko
    if [ "$1" = i686 ]; then
        export WINEARCH=win32
        wine=/usr/lib/wine/wine
    else
        export WINEARCH=win64
        wine=/usr/lib/wine/wine64
    fi
    [ -x "$wine" ] || wine="$(command -v wine)"
    export WINELOADER="$wine"
}
