#!/usr/bin/env bash
# Builds the Windows libraries the program needs from Debian's own source
# packages with the mingw-w64 posix compilers, once per machine:
#   SQLite (a static library, inside Qt's SQLite driver),
#   MariaDB Connector/C (libmariadb.dll, for Qt's MySQL driver),
#   Qt 6 base, shared (Core, Gui, Widgets, Sql with the SQLite and MySQL
#   drivers, Test; the windows and offscreen platforms).
# Everything lands in a cache folder outside the checkout (VELM_WIN_DEPS,
# default ~/.cache/velmupdate-win); each part records what it was built from
# (source version, compiler version, recipe revision) and is reused while
# that record matches. Prints the prefix folder on its last line.
#
# Qt is built shared so that a shop's package meets the LGPL by itself: the
# Qt DLLs sit beside the exe, unmodified but for the patch below, and can be
# replaced by the user with another build of the same Qt version.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

cache=${VELM_WIN_DEPS:-$HOME/.cache/velmupdate-win}
prefix="$cache/prefix"
src="$cache/src"
work="$cache/work"
mkdir -p "$prefix" "$src" "$work"
export VELM_WIN_PREFIX="$prefix"
toolchain="$root/cmake/windows-deps/toolchain.cmake"
jobs=${VELM_WIN_DEPS_JOBS:-$(nproc)}
cc=x86_64-w64-mingw32-gcc-posix

log() { echo "windows-deps: $*" >&2; }

# Debian's source packages: deb-src lines beside the binary ones.
ensure_deb_src() {
    local list=/etc/apt/sources.list.d/velmupdate-deb-src.sources
    if ! apt-get source --print-uris -qq qt6-base >/dev/null 2>&1; then
        log "adding deb-src lines ($list)"
        cat >"$list" <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
        apt-get update -qq
    fi
}

# The source versions to build: Qt's must be the native Qt's (its moc, rcc
# and uic are the host tools); the others follow the installed libraries.
source_version() {  # binary package
    dpkg-query -W -f='${source:Version}' "$1"
}

gcc_version=$($cc -dumpfullversion)

# fetch NAME VERSION DIR [FOLDER]: unpacks Debian's source (its patches
# applied) into $work/DIR; the downloaded files stay in $src for the next
# time. With FOLDER, only that folder of it, straight from the upstream
# tarball when none of Debian's patches touches it (much less to unpack).
fetch() {
    local name=$1 version=$2 dir=$3 only=${4:-}
    rm -rf "${work:?}/$dir"
    (cd "$src" && apt-get source -qq --download-only "$name=$version" >/dev/null 2>&1) || {
        # The newest version of a security update may be listed before the
        # mirror holds its files: take the newest version that downloads.
        local v
        for v in $(apt-cache showsrc --only-source "$name" | awk '/^Version:/{print $2}' | sort -rV); do
            if (cd "$src" && apt-get source -qq --download-only "$name=$v" >/dev/null 2>&1); then
                version=$v
                break
            fi
        done
    }
    local plain=${version#*:}
    echo "$version" >"$work/$dir.version"
    if [ -n "$only" ]; then
        local orig debian
        orig=$(ls "$src/${name}_${plain%-*}.orig.tar."* | grep -v '\.asc$' | head -n 1)
        debian=$(ls "$src/${name}_${plain}.debian.tar."* | head -n 1)
        if ! tar -xOf "$debian" --wildcards '*/patches/*' 2>/dev/null | grep -q "^+++ [^ ]*/$only/"; then
            mkdir -p "$work/$dir"
            tar -xf "$orig" -C "$work/$dir" --strip-components=1 --wildcards "*/$only/*"
            return
        fi
    fi
    dpkg-source -q -x "$src/${name}_${plain}.dsc" "$work/$dir" >/dev/null 2>&1
    rm -f "$work"/*.tar.* "$work"/*.dsc  # copies dpkg-source leaves beside
}

stamp_ok() {  # part, record
    [ -f "$prefix/$1.stamp" ] && [ "$(cat "$prefix/$1.stamp")" = "$2" ]
}

timed() {  # part, function
    local start=$SECONDS
    "$2"
    log "$1 built in $((SECONDS - start)) s"
    echo "$1 $((SECONDS - start))" >>"$cache/build-times"
}

# --- SQLite: the amalgamation made natively (needs tclsh), compiled for
# Windows into a static library.
sqlite_recipe=1
build_sqlite() {
    fetch sqlite3 "$(source_version libsqlite3-0)" sqlite3
    local b="$work/sqlite3-build"
    rm -rf "$b" && mkdir -p "$b"
    (cd "$b" && "$work/sqlite3/configure" --disable-tcl >/dev/null && make -s sqlite3.c >/dev/null)
    # Qt's driver reads column metadata; unlock notify lets it wait for a lock.
    $cc -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_ENABLE_UNLOCK_NOTIFY \
        -DSQLITE_ENABLE_FTS5 -c "$b/sqlite3.c" -o "$b/sqlite3.o"
    rm -rf "$prefix/sqlite" && mkdir -p "$prefix/sqlite/include" "$prefix/sqlite/lib"
    x86_64-w64-mingw32-ar rcs "$prefix/sqlite/lib/libsqlite3.a" "$b/sqlite3.o"
    cp "$b/sqlite3.h" "$b/sqlite3ext.h" "$prefix/sqlite/include/"
    rm -rf "$b" "$work/sqlite3"
}

# --- MariaDB Connector/C: the libmariadb/ folder of Debian's mariadb source,
# as it is (TLS through Schannel).
mariadb_recipe=1
build_mariadb() {
    fetch mariadb "$(source_version libmariadb3)" mariadb libmariadb
    local b="$work/mariadb-build"
    rm -rf "$b"
    cmake -S "$work/mariadb/libmariadb" -B "$b" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix/mariadb" \
        -DWITH_UNIT_TESTS=OFF -DWITH_CURL=OFF -DWITH_SSL=SCHANNEL >/dev/null
    cmake --build "$b" -j "$jobs" >/dev/null
    rm -rf "$prefix/mariadb"
    cmake --install "$b" >/dev/null
    rm -rf "$b" "$work/mariadb"
}

# --- Qt 6 base: only what the program and its tests use.
qt_recipe=1
build_qt() {
    fetch qt6-base "$(source_version qt6-base-dev)" qt6-base
    local patch
    for patch in "$root"/cmake/windows-deps/qt6-base-*.patch; do
        patch -s -d "$work/qt6-base" -p1 <"$patch"
    done
    local b="$work/qt6-base-build"
    rm -rf "$b"
    local maria="$prefix/mariadb/lib/mariadb/liblibmariadb.dll.a"
    cmake -S "$work/qt6-base" -B "$b" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix/qt" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
        -DQT_QPA_DEFAULT_PLATFORM=windows -DFEATURE_qmake=OFF -DFEATURE_pkg_config=OFF \
        -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_vulkan=OFF -DFEATURE_direct2d=OFF \
        -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF \
        -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_testlib=ON -DFEATURE_sql=ON \
        -DFEATURE_tabletevent=OFF -DFEATURE_freetype=ON -DFEATURE_system_freetype=OFF \
        -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_system_zlib=OFF \
        -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_png=OFF \
        -DFEATURE_system_doubleconversion=OFF \
        -DFEATURE_sql_odbc=OFF -DFEATURE_sql_psql=OFF -DFEATURE_sql_ibase=OFF \
        -DFEATURE_sql_oci=OFF -DFEATURE_sql_db2=OFF \
        -DFEATURE_sql_sqlite=ON -DFEATURE_system_sqlite=ON \
        -DSQLite3_INCLUDE_DIR="$prefix/sqlite/include" \
        -DSQLite3_LIBRARY="$prefix/sqlite/lib/libsqlite3.a" \
        -DFEATURE_sql_mysql=ON -DMySQL_INCLUDE_DIR="$prefix/mariadb/include/mariadb" \
        -DMySQL_LIBRARY="$maria" >"$cache/qt-configure.log" 2>&1 ||
        { tail -40 "$cache/qt-configure.log" >&2; return 1; }
    grep -q 'qsqlmysql\|QMYSQLDriverPlugin' "$b/build.ninja" ||
        { log "Qt's MySQL driver was not configured (see $cache/qt-configure.log)"; return 1; }
    cmake --build "$b" -j "$jobs" >"$cache/qt-build.log" 2>&1 ||
        { tail -40 "$cache/qt-build.log" >&2; return 1; }
    rm -rf "$prefix/qt"
    cmake --install "$b" >/dev/null
    rm -rf "$b" "$work/qt6-base"
}

ensure_deb_src

record_sqlite="sqlite3=$(source_version libsqlite3-0) gcc=$gcc_version recipe=$sqlite_recipe"
record_mariadb="mariadb=$(source_version libmariadb3) gcc=$gcc_version recipe=$mariadb_recipe"
patch_sum=$(cat "$root"/cmake/windows-deps/qt6-base-*.patch | md5sum | cut -c1-8)
record_qt="qt6-base=$(source_version qt6-base-dev) gcc=$gcc_version recipe=$qt_recipe patches=$patch_sum"
# Qt's drivers are built against the two libraries: a new one means a new Qt.
record_qt="$record_qt [$record_sqlite] [$record_mariadb]"

for part in sqlite mariadb qt; do
    record_var="record_$part"
    if stamp_ok "$part" "${!record_var}"; then
        log "$part: cached (${!record_var})"
    else
        log "$part: building (${!record_var})"
        rm -f "$prefix/$part.stamp"
        timed "$part" "build_$part"
        echo "${!record_var}" >"$prefix/$part.stamp"
        # The version actually built (a mirror may lag behind the newest).
        cat "$work"/*.version >"$prefix/$part.built" 2>/dev/null || true
        rm -f "$work"/*.version
    fi
done
echo "$prefix"
