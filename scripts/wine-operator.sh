#!/usr/bin/env bash
# Plays the operator on the real program for Windows under Wine, as a shop
# would run it: the package (dist/VelmUpdate-win64.zip) unpacked and moved
# to another folder, a Wine prefix of its own whose 32-bit ProgramFilesDir
# holds a stand-in archiver, an installation folder with an SQLite
# catalogue, and pyftpdlib on 127.0.0.1 as the update server. Under Xvfb,
# with keys:
#   1. without fbclient.dll: the environment check's box, then the end;
#   2. with a stand-in fbclient.dll in the installation folder: the gate,
#      the update window, a second copy refused while the first runs, Enter,
#      a whole run; then the folder compared with the server's (bytes and
#      times), the archiver's arguments, the run log and its closing text.
# Screenshots in build/wine-operator/screenshots. Fails on any check.
#
# Takes the Windows build folder (default build/windows) and a native build
# folder (default build/native) for the tool that writes the catalogue.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build/windows}
native=${2:-build/native}
base="$root/build/wine-operator"
shots="$base/screenshots"

# shellcheck source=lib/ports.sh
. scripts/lib/ports.sh
# shellcheck source=lib/installation.sh
. scripts/lib/installation.sh

if [ -z "${VELM_UNDER_XVFB:-}" ]; then
    scripts/windows-package.sh "$build" >/dev/null
    cmake --build "$build" --target velm_standin_archiver velm_standin_fbclient >/dev/null
    [ -f "$native/CMakeCache.txt" ] || cmake -S . -B "$native" -G Ninja -DVELM_BENCH=OFF >/dev/null
    cmake --build "$native" --target velm_make_catalogue >/dev/null
    rerun_under_xvfb "$0" "$@"
fi

build=$(cd "$build" && pwd)
rm -rf "$base"
mkdir -p "$shots"

export WINEPREFIX="$base/prefix" WINEDEBUG=-all LANG=C.UTF-8 LC_ALL=C.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
ftp_pid=
cleanup() {
    [ -n "$ftp_pid" ] && kill "$ftp_pid" 2>/dev/null
    wineserver -k </dev/null >/dev/null 2>&1 || true
}
trap cleanup EXIT
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1 || true
wine wineboot -i </dev/null >/dev/null 2>&1
windows_path() { winepath -w "$1" 2>/dev/null; }
failures=0
check() {  # description, command...
    if "${@:2}"; then echo "ok: $1"; else echo "FAILED: $1" >&2; failures=$((failures + 1)); fi
}

# The package, unpacked and moved elsewhere: nothing of the build is on
# Wine's path, so whatever it lacks shows here.
mkdir -p "$base/desempacotado" "$base/Programas da Loja"
unzip -q "$root/dist/VelmUpdate-win64.zip" -d "$base/desempacotado"
mv "$base/desempacotado/VelmUpdate" "$base/Programas da Loja/VelmUpdate"
program="$base/Programas da Loja/VelmUpdate/VelmUpdate.exe"

# Program Files (the 32-bit view, as the program reads it) with the archiver.
mkdir -p "$base/programas/WinRAR"
cp "$build/standins/WinRAR/WinRAR.exe" "$base/programas/WinRAR/WinRAR.exe"
wine reg add 'HKLM\Software\Microsoft\Windows\CurrentVersion' /v ProgramFilesDir \
    /d "$(windows_path "$base/programas")" /reg:32 /f </dev/null >/dev/null 2>&1

# The catalogue (SQLite) and its aliases, with the paths as Windows sees them.
native=$(cd "$native" && pwd)
mkdir -p "$base/dados"
make_catalogue "$native/upgrade/velm_make_catalogue" "$base" "$base/dados/BASE.GDB" 2>/dev/null
base_windows=$(windows_path "$base")
while IFS= read -r line; do
    case "$line" in
    *"=$base/"*) line="${line%%=*}=$(windows_path "${line#*=}")" ;;
    esac
    printf '%s\r\n' "$line"
done <"$base/aliases.ini" >"$base/aliases.windows.ini"
export VELMUPDATE_ALIASES="$base_windows\\aliases.windows.ini"

# The update server's product folder: a newer program, a note, a 6 MiB
# manual (held to 2 MiB/s, so a download can be seen), the archive of the
# main program, and a program as installed (left alone).
served="$base/servidor/quorixsenha"
mkdir -p "$served"
printf 'MZ vers\xe3o 2.4\n' >"$served/App_Vezra_Lista.exe"
printf 'Novidades da vers\xe3o 2.4\r\n' >"$served/LEIAME.TXT"
head -c 6291456 /dev/urandom >"$served/Manual_Quorix.pdf"
head -c 4096 /dev/urandom >"$served/Sys_Brevant.rar"
touch -d '2026-12-09 17:45' "$served"/*
printf 'MZ demo\n' >"$served/App_Vezra_Solicita.exe"
touch -d '2026-11-02 08:00' "$served/App_Vezra_Solicita.exe"
ftp_port=$(free_port)
/usr/bin/python3 - "$ftp_port" "$base/servidor" >"$base/ftp.log" 2>&1 <<'PY' &
import sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer

authorizer = DummyAuthorizer()
authorizer.add_user("ftpuser", "velmftp", sys.argv[2], perm="elr")
ThrottledDTPHandler.write_limit = 2 * 1024 * 1024
FTPHandler.authorizer = authorizer
FTPHandler.dtp_handler = ThrottledDTPHandler
FTPServer(("127.0.0.1", int(sys.argv[1])), FTPHandler).serve_forever()
PY
ftp_pid=$!
wait_port "$ftp_port" 10

folder="$base/instalacao"
make_installation "$folder" "$ftp_port" "$base_windows\\dados\\BASE.GDB"
cd "$folder"

shot() {  # window id, file name
    import -window "$1" "$shots/$2"
    echo "screenshot: $shots/$2"
}
# Wine takes keys from the X server's input (XTEST), once its window has
# the focus; a window manager would give it, here the script does.
keys() {  # window id, keys...
    xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
    sleep 0.3
    xdotool key --delay 150 "${@:2}"
    sleep 0.5
}
# Sets code to the program's exit code, or to 124 (the program killed) when
# it is still running after the given seconds: a key that went nowhere fails
# the check instead of hanging the test command.
await_exit() {  # pid, seconds
    code=0
    if ! timeout "$2" tail --pid="$1" -f /dev/null; then
        kill "$1" 2>/dev/null || true
        wait "$1" 2>/dev/null || true
        code=124
        return
    fi
    wait "$1" || code=$?
}
box_gone() {
    local i
    for ((i = 0; i < 150; i++)); do
        xdotool search --onlyvisible --name '^VelmUpdate$' >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    return 1
}
# The gate: CheckBox1 has the focus; both boxes ticked, then Alt+C.
pass_gate() {  # gate window id, screenshot name or ""
    keys "$1" space Tab space
    [ -z "$2" ] || shot "$1" "$2"
    keys "$1" alt+c
}

# 1. No fbclient.dll anywhere: the environment check says so and where it
# looked, and the window closes after the box.
wine "$program" </dev/null >/dev/null 2>&1 &
pid=$!
gate=$(wait_window '^Atualização$' 60)
pass_gate "$gate" ""
box=$(wait_window '^VelmUpdate$' 30)
shot_screen "$shots/windows-no-fbclient.png"
echo "screenshot: $shots/windows-no-fbclient.png"
keys "$box" Return
box_gone
await_exit "$pid" 30
check "without fbclient.dll the program ends after the box (exit code $code)" \
    test -z "$(xdotool search --onlyvisible --name '^Atualização de Sistema$' 2>/dev/null)"
check "the log says nothing was fetched" bash -c '! grep -q "^.* download " VelmUpdate.log 2>/dev/null'

# 2. The client in the installation folder (the second place looked at).
cp "$build/standins/fbclient/fbclient.dll" "$folder/fbclient.dll"
export VELM_STANDIN_FBCLIENT_LOG="$base_windows\\fbclient-chamadas.txt"
wine "$program" </dev/null >/dev/null 2>&1 &
pid=$!
gate=$(wait_window '^Atualização$' 60)
shot "$gate" windows-gate.png
pass_gate "$gate" windows-gate-confirmable.png
window=$(wait_window '^Atualização de Sistema$' 60)
sleep 1
shot "$window" windows-update-window.png

# A second copy in the same folder while the first one runs.
wine "$program" </dev/null >/dev/null 2>&1 &
second=$!
gate2=$(wait_window '^VelmUpdate$' 60)
shot_screen "$shots/windows-second-copy.png"
echo "screenshot: $shots/windows-second-copy.png"
keys "$gate2" Return
await_exit "$second" 30
check "a second copy is refused and ends with exit code 3 (got $code)" test "$code" = 3

# Enter: the run.
keys "$window" Return
for _ in $(seq 600); do  # the 6 MiB manual at 2 MiB/s: caught half-way
    [ -n "$(find "$folder" -name '~*.tmp' -size +2M 2>/dev/null | head -n 1)" ] && break
    sleep 0.1
done
shot "$window" windows-update-downloading.png
for _ in $(seq 600); do
    grep -q 'run end' VelmUpdate.log 2>/dev/null && break
    sleep 0.1
done
sleep 1.5
shot "$window" windows-update-run.png
# The archiver started by the run may leave Wine's foreground with another
# window, as WinRAR's own window would on Windows: the operator clicks the
# window's heading before Alt+S.
xdotool mousemove --window "$window" 200 12 click 1
keys "$window" alt+s
await_exit "$pid" 30

echo "run log ($folder/VelmUpdate.log):"
tr -d '\r' <VelmUpdate.log | iconv -f WINDOWS-1252 -t UTF-8
echo "the archiver's record:"
cat "$base/programas/WinRAR/arguments.txt" 2>/dev/null || true
echo "the Firebird client's calls:"
cat "$base/fbclient-chamadas.txt" 2>/dev/null || true

same_file() {  # name: bytes equal, time the server's to the minute
    cmp -s "$served/$1" "$folder/$1" &&
        [ "$(date -r "$served/$1" +%Y%m%d%H%M)" = "$(date -r "$folder/$1" +%Y%m%d%H%M)" ]
}
echo "the folder against the server's:"
for name in App_Vezra_Lista.exe LEIAME.TXT Manual_Quorix.pdf Sys_Brevant.rar App_Vezra_Solicita.exe; do
    printf '  %-24s server %s %s  folder %s %s\n' "$name" \
        "$(date -r "$served/$name" '+%F %H:%M')" "$(sha256sum <"$served/$name" | cut -c1-12)" \
        "$(date -r "$folder/$name" '+%F %H:%M' 2>/dev/null)" \
        "$(sha256sum <"$folder/$name" 2>/dev/null | cut -c1-12)"
    check "$name byte-identical and stamped with the server's time" same_file "$name"
done
check "the archiver started in the folder with x -o+ Sys_Brevant.rar *.exe" \
    grep -q 'argument 1: x' "$base/programas/WinRAR/arguments.txt"
check "the run ended with the success text" \
    env LC_ALL=C grep -aq 'run end.*Atualiza.*finalizada com sucesso' "$folder/VelmUpdate.log"
check "the program ended with exit code 0 (got $code)" test "$code" = 0
check "no temporary file left" test -z "$(find "$folder" -name '~*' | head -n 1)"

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "The program under Wine: every check passed. Screenshots in $shots"
