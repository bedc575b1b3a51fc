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

# Makes the prefix once. Windows has Arial, Arial Narrow and Tahoma (its dialog font), and a
# Wine prefix has none of them: each is replaced by the system font of the same metrics (or,
# for Tahoma, of the same kind), as fontconfig does for the Linux build.
wine_prefix() {
    [ -f "$WINEPREFIX/.okun-fonts" ] && return
    mkdir -p "$WINEPREFIX"
    "$wine" wineboot --init >/dev/null 2>&1
    local key='HKCU\Software\Wine\Fonts\Replacements' face font
    for face in 'Arial=Liberation Sans' 'Arial Narrow=Liberation Sans Narrow' 'Tahoma=DejaVu Sans'; do
        font="${face#*=}"
        "$wine" reg add "$key" /v "${face%%=*}" /t REG_SZ /d "$font" /f >/dev/null 2>&1
    done
    wineserver --wait
    touch "$WINEPREFIX/.okun-fonts"
}
