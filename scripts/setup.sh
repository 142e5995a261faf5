#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the benchmarks and the
# demo need, only when something is missing.
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev googletest libbenchmark-dev
    qt6-base-dev libqt6sql6-mysql libqt6sql6-sqlite
    firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-server firebird3.0-utils
    mariadb-server mariadb-client python3-pyftpdlib vsftpd python3-twisted
    xvfb xauth x11-apps xdotool imagemagick fonts-dejavu-core fonts-liberation2
    g++-mingw-w64-x86-64-posix wine64 wine
    clang libclang-rt-14-dev
    curl lftp hyperfine locales xdg-utils
    libgcrypt20-dev libgcrypt-mingw-w64-dev minisign
    dpkg-dev tcl patch
)

# One dpkg-query for the whole list. A package counts as present when its
# state is "installed" whatever is wanted of it (a held package is present).
declare -A present=()
while read -r name state; do
    if [ "$state" = installed ]; then present[$name]=1; fi
done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
    [ -n "${present[$p]:-}" ] || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# proftpd, pure-ftpd and inetutils' ftpd cannot be installed beside vsftpd
# (each conflicts with the others as "ftp-server"): their packages, and the
# libraries they need that are not installed (their own and those libraries'
# own, read from the archive: the list changes with security updates), are
# unpacked into a folder of their own, shared by every clone on the machine,
# for the FTP client's real-server test (scripts/services.sh starts them from
# there). Unpacked again when a server is missing or lacks a library.
extra=/opt/velm-ftp-servers
extra_servers=(proftpd-core pure-ftpd inetutils-ftpd)
missing_libraries() {  # packages...: their library dependencies not installed
    apt-cache depends --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces \
        --no-enhances "$@" | awk '$1 == "Depends:" && $2 ~ /^lib[a-z0-9.+-]+$/ {print $2}' |
        sort -u | while read -r p; do
            [ "$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null)" = installed ] || echo "$p"
        done
}
servers_runnable() {
    local binary
    for binary in usr/sbin/proftpd usr/sbin/pure-ftpd usr/sbin/ftpd; do
        [ -x "$extra/root/$binary" ] || return 1
        if LD_LIBRARY_PATH="$extra/root/usr/lib/x86_64-linux-gnu" ldd "$extra/root/$binary" |
            grep -q 'not found'; then
            return 1
        fi
    done
}
if ! servers_runnable; then
    echo "Unpacking proftpd, pure-ftpd and inetutils-ftpd into $extra"
    mapfile -t libraries < <(missing_libraries "${extra_servers[@]}")
    if [ ${#libraries[@]} -gt 0 ]; then
        mapfile -t more < <(missing_libraries "${libraries[@]}")
        libraries+=("${more[@]}")
    fi
    download=$(mktemp -d)
    chown _apt "$download" 2>/dev/null || chmod 0777 "$download"  # apt's download user writes into it
    (cd "$download" && apt-get download -qq "${extra_servers[@]}" "${libraries[@]}")
    rm -rf "$extra/root"
    mkdir -p "$extra"
    for package in "$download"/*.deb; do dpkg -x "$package" "$extra/root"; done
    rm -rf "$download"
    servers_runnable || { echo "setup: an FTP server in $extra lacks a library" >&2; exit 1; }
fi
