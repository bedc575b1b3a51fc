# Sourced by the scripts and the program-level tests: what several of them do the same way.
#
#   need_packages PACKAGE...   installs those of the Debian packages that are missing, with sudo
#                              when not root; reads the package lists again only when an install
#                              fails on stale ones
#   as_admin COMMAND...        runs a command as root (sudo when not root)
#   project_version            prints the version that project() in CMakeLists.txt gives
#   start_display              starts a virtual display of its own and exports DISPLAY once it
#                              answers; displays started at the same moment by tests side by
#                              side never take the same number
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
display_lock=""
# Starts Xvfb on a display number of its own and waits until it answers a client. The number is
# taken under a lock (flock on a file in /tmp/okun-displays) that the server holds for as long as
# it runs, so displays started side by side by tests never share one, whatever the timing of the
# servers' own sockets and lock files; a number that some other server holds is passed over.
start_display() {
    local dir=/tmp/okun-displays log first n i lock
    mkdir -p "$dir" 2>/dev/null && chmod 1777 "$dir" 2>/dev/null || true
    log="$(mktemp)"
    first=$((RANDOM % 800))
    for ((i = 0; i < 800; i++)); do
        n=$((100 + (first + i) % 800))
        lock="$dir/$n.lock"
        { [ -e "$lock" ] || { : >"$lock" && chmod 666 "$lock"; }; } 2>/dev/null || continue
        exec {display_lock}<"$lock" || continue
        if ! flock -n "$display_lock" \
                || [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] \
                || grep -q "@/tmp/.X11-unix/X$n\$" /proc/net/unix 2>/dev/null; then
            exec {display_lock}<&-
            display_lock=""
            continue
        fi
        # -noreset: an X server resets when its last client leaves, as the xdpyinfo below does,
        # and a client that comes during the reset (the program, on a busy machine) is refused.
        Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset 2>"$log" &
        display_pid=$!
        for _ in $(seq 200); do
            if xdpyinfo -display ":$n" >/dev/null 2>&1; then
                DISPLAY=":$n"
                export DISPLAY
                rm -f "$log"
                return 0
            fi
            kill -0 "$display_pid" 2>/dev/null || break
            sleep 0.05
        done
        echo "virtual display :$n did not answer: $(cat "$log")" >&2
        stop_display
    done
    rm -f "$log"
    echo "no virtual display could be started" >&2
    return 1
}

# Ends the server, waits until it has gone, its sockets and lock file with it, and gives its
# number back.
stop_display() {
    if [ -n "$display_pid" ]; then
        kill "$display_pid" 2>/dev/null || true
        wait "$display_pid" 2>/dev/null || true
    fi
    if [ -n "$display_lock" ]; then
        exec {display_lock}<&-
    fi
    display_pid=""
    display_lock=""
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
