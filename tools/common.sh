# Sourced by the scripts and the program-level tests: what several of them do the same way.
#
#   need_packages PACKAGE...   installs those of the Debian packages that are missing, with sudo
#                              when not root; reads the package lists again only when an install
#                              fails on stale ones
#   as_admin COMMAND...        runs a command as root (sudo when not root)
#   project_version            prints the version that project() in CMakeLists.txt gives
#   start_display              starts a virtual display of its own and exports DISPLAY; the
#                              server picks a free number itself, so displays started at the same
#                              moment by tests side by side never take the same one
#   stop_display               ends that display (call it from the caller's EXIT trap)
#   window_geometry WINDOW     sets X, Y, WIDTH and HEIGHT to the window's place on the screen
#   click_exit WINDOW          clicks Exit, at the left of the main window's menu bar
#   click_search_box WINDOW    clicks into the main window's search box

as_admin() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

project_version() {
    sed -n 's/^project(okun VERSION \([0-9.]*\).*/\1/p' "$(dirname "${BASH_SOURCE[0]}")/../CMakeLists.txt"
}

need_packages() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' \
            || missing+=("$package")
    done
    ((${#missing[@]})) || return 0
    echo "Installing: ${missing[*]}" >&2
    local apt=(apt-get -o DPkg::Lock::Timeout=900)
    if ! DEBIAN_FRONTEND=noninteractive as_admin "${apt[@]}" install -y -qq --no-install-recommends \
            "${missing[@]}" 2>/dev/null; then
        as_admin "${apt[@]}" update -qq
        DEBIAN_FRONTEND=noninteractive as_admin "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

display_pid=""
# Starts Xvfb on a display number the server picks itself and waits until it answers a client;
# a server that dies or never answers (a number taken in a race with a server going away) is
# replaced by another, up to five times.
start_display() {
    local file attempt
    for attempt in 1 2 3 4 5; do
        file="$(mktemp)"
        Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$file" 2>"$file.log" &
        display_pid=$!
        for _ in $(seq 200); do
            [ -s "$file" ] && break
            kill -0 "$display_pid" 2>/dev/null || break
            sleep 0.05
        done
        if [ -s "$file" ]; then
            DISPLAY=":$(head -n1 "$file")"
            export DISPLAY
            for _ in $(seq 100); do
                if xdpyinfo >/dev/null 2>&1; then
                    rm -f "$file" "$file.log"
                    return 0
                fi
                kill -0 "$display_pid" 2>/dev/null || break
                sleep 0.05
            done
        fi
        echo "virtual display, try $attempt: no answer${DISPLAY:+ on $DISPLAY}: $(cat "$file.log")" >&2
        rm -f "$file" "$file.log"
        stop_display
        unset DISPLAY
    done
    return 1
}

# Ends the server and waits until it has gone, its sockets and lock file with it.
stop_display() {
    if [ -n "$display_pid" ]; then
        kill "$display_pid" 2>/dev/null || true
        wait "$display_pid" 2>/dev/null || true
    fi
    display_pid=""
}

window_geometry() {
    eval "$(xdotool getwindowgeometry --shell "$1")"
}

click_exit() {
    window_geometry "$1"
    xdotool mousemove $((X + 20)) $((Y + 8)) click 1
}

click_search_box() {
    window_geometry "$1"
    xdotool mousemove $((X + 177)) $((Y + 60)) click 1
}
