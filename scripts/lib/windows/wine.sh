# shellcheck shell=bash
# A Wine prefix for running the Windows build on Xvfb. Sourced after common.sh.

export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer: the program needs neither.
export WINEDLLOVERRIDES="mscoree,mshtml="

# win_wine_prefix DIR: a fresh 64-bit prefix in DIR, set up for a display with no window manager.
win_wine_prefix() {
    export WINEPREFIX=$1
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    # Without a window manager Wine waits two seconds for each closing window unless it manages
    # its windows itself.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    # Wine's own Tahoma and Marlett: dialogs and title-bar buttons draw with them.
    cp /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf \
        /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
    wineserver -w
}

# win_xvfb: a private Xvfb display in DISPLAY, stopped by win_xvfb_stop.
win_xvfb() {
    local n
    for ((n = 600 + RANDOM % 300; ; n++)); do
        [[ ! -e /tmp/.X$n-lock && ! -e /tmp/.X11-unix/X$n ]] && break
    done
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    win_xvfb_pid=$!
    export DISPLAY=:$n
    for ((i = 0; i < 100; i++)); do
        [[ -e /tmp/.X11-unix/X$n ]] && return 0
        sleep 0.05
    done
    win_log "Xvfb :$n did not start"
    return 1
}
win_xvfb_stop() { [[ -n ${win_xvfb_pid:-} ]] && kill "$win_xvfb_pid" 2>/dev/null; wait "${win_xvfb_pid:-}" 2>/dev/null || true; }
