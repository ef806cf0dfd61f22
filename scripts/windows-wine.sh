# Wine for the Windows build, sourced by the scripts that run its programs: a Wine prefix of the
# build folder's own (the user's is never touched), Wine's messages off, its debugger off so that
# a crash ends the program with its exit code, and a time limit on every Wine run.
#   source scripts/windows-wine.sh; wine_prefix <build folder>; wine_run <seconds> <program> [args]

# Installs Wine and the virtual X server when they are missing.
wine_install() {
    local p
    for p in wine64 xvfb xauth; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            local sudo=""
            [ "$(id -u)" -eq 0 ] || sudo="sudo"
            $sudo apt-get update
            DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends wine64 xvfb xauth
            return
        fi
    done
}

wine_run() { timeout --kill-after=10 "$1" wine64 "${@:2}"; }

# Sets up the environment and, once, the prefix in <build folder>/wine.
wine_prefix() {
    # Debian's wine64 package keeps its loader out of PATH (the wine package adds the wrapper).
    export PATH="$PATH:/usr/lib/wine"
    export WINEPREFIX="$1/wine"
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
    export WINEARCH=win64
    if [ ! -f "$WINEPREFIX/.tandrel-ready" ]; then
        mkdir -p "$WINEPREFIX"
        # A first start of Wine on a busy machine has been seen to end at once without a word:
        # one more try on a fresh prefix before the stage fails.
        local status=0
        wine_run 300 wineboot --init || status=$?
        if [ "$status" -ne 0 ]; then
            echo "wine: wineboot --init ended with exit $status; trying once more" >&2
            timeout 60 wineserver -k || true
            rm -rf "$WINEPREFIX"
            mkdir -p "$WINEPREFIX"
            wine_run 300 wineboot --init
        fi
        wine_run 60 reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Auto /t REG_SZ /d 1 /f
        wine_run 60 reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ /d 'false' /f
        wine_run 60 reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
        timeout 60 wineserver -w || true
        touch "$WINEPREFIX/.tandrel-ready"
    fi
}

# Ends the prefix's Wine server and every program still running in it.
wine_stop() { timeout 60 wineserver -k || true; }
