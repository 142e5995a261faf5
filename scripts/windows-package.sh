#!/usr/bin/env bash
# Makes the package a shop installs: dist/VelmUpdate-win64.zip, one folder
# VelmUpdate/ holding the exe and everything it needs beside it (the Qt DLLs
# and plugins, the catalogue drivers, the compiler's runtime DLLs), the
# installer's note LEIA-ME.txt and the licences. Takes the Windows build
# folder (default build/windows, made by scripts/test.sh windows).
#
# Qt is linked as shared DLLs and shipped unmodified but for the patch in
# licencas/, so a user may replace them with another build of Qt 6.4.2 (the
# LGPL's terms); the sources are Debian's qt6-base, named in licencas/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=$(cd "${1:-build/windows}" && pwd)

deps=$(sed -n 's/^VELM_WINDOWS_DEPS:[A-Z]*=//p' "$build/CMakeCache.txt")
[ -n "$deps" ] || { echo "$build is not a Windows build with its libraries" >&2; exit 2; }
exe="$build/app/VelmUpdate.exe"
[ -f "$exe" ] || { echo "missing $exe: build it first" >&2; exit 2; }

stage="$root/build/package"
rm -rf "$stage"
out="$stage/VelmUpdate"
mkdir -p "$out/platforms" "$out/sqldrivers" "$out/styles" "$out/licencas" "$root/dist"

strip_to() {  # file, folder
    x86_64-w64-mingw32-strip -o "$2/$(basename "$1")" "$1"
}

strip_to "$exe" "$out"
for m in Core Gui Widgets Sql; do strip_to "$deps/qt/bin/Qt6$m.dll" "$out"; done
strip_to "$deps/qt/plugins/platforms/qwindows.dll" "$out/platforms"
strip_to "$deps/qt/plugins/styles/qwindowsvistastyle.dll" "$out/styles"
strip_to "$deps/qt/plugins/sqldrivers/qsqlite.dll" "$out/sqldrivers"
strip_to "$deps/qt/plugins/sqldrivers/qsqlmysql.dll" "$out/sqldrivers"
strip_to "$deps/mariadb/lib/mariadb/libmariadb.dll" "$out"
for dll in libstdc++-6.dll libgcc_s_seh-1.dll; do
    strip_to "$(x86_64-w64-mingw32-g++-posix -print-file-name=$dll)" "$out"
done
strip_to /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll "$out"

# Every DLL a shipped file imports is shipped or is the system's own.
missing=$(
    for f in "$out"/*.exe "$out"/*.dll "$out"/*/*.dll; do
        x86_64-w64-mingw32-objdump -p "$f" | sed -n 's/^\s*DLL Name: //p'
    done | sort -u | while read -r dll; do
        [ -f "$out/$dll" ] && continue
        case "${dll,,}" in
        kernel32.dll | user32.dll | gdi32.dll | advapi32.dll | shell32.dll | ole32.dll | \
            oleaut32.dll | ws2_32.dll | msvcrt.dll | comdlg32.dll | imm32.dll | winmm.dll | \
            uxtheme.dll | dwmapi.dll | shlwapi.dll | version.dll | netapi32.dll | userenv.dll | \
            mpr.dll | crypt32.dll | secur32.dll | bcrypt.dll | setupapi.dll | wtsapi32.dll | \
            d3d9.dll | dxgi.dll | d3d11.dll | dwrite.dll | authz.dll | comctl32.dll | \
            shcore.dll | winspool.drv | d2d1.dll | dnsapi.dll | iphlpapi.dll | \
            api-ms-win-*) ;;
        *) echo "$dll" ;;
        esac
    done
)
if [ -n "$missing" ]; then
    echo "the package lacks: $missing" >&2
    exit 1
fi

qt_version=$(sed -n "s/^qt6-base=\([^ ]*\).*/\1/p" "$deps/qt.stamp")
maria_version=$(cat "$deps/mariadb.built" 2>/dev/null || cut -d' ' -f1 "$deps/mariadb.stamp")
# The note for whoever installs it, in the code page and line ends of Notepad.
sed 's/$/\r/' <<EOF | iconv -f UTF-8 -t WINDOWS-1252 >"$out/LEIA-ME.txt"
VelmUpdate para Windows (64 bits)

Instalação: copie a pasta VelmUpdate inteira (o programa e as DLLs ao lado
dele) para o computador da loja e crie um atalho para VelmUpdate.exe cuja
pasta de início seja a pasta de instalação do sistema (a que tem
Sys_Info.INI e os programas que ele atualiza).

O que a loja precisa além deste pacote:

- fbclient.dll, o cliente do Firebird de 64 bits: vem com a instalação do
  Firebird da loja (pasta do Firebird, por exemplo
  C:\Program Files\Firebird\Firebird_3_0\fbclient.dll). O VelmUpdate procura
  nesta ordem: a pasta do VelmUpdate.exe, a pasta de instalação, a pasta do
  Firebird instalado e as pastas do sistema (PATH). Sem ele o programa abre,
  avisa onde procurou e fecha sem atualizar.
- atualiza.pub, a chave pública da Quorix Sistemas: vem com o instalador do
  sistema (ou é copiada uma vez à mão) para a pasta de instalação; depois
  cada atualização assinada pode trazer a nova.
- o WinRAR instalado em Arquivos de Programas (o passo de arquivo usa o
  WinRAR.exe de lá).
- a variável de ambiente VELMUPDATE_ALIASES com o caminho do arquivo de
  aliases (o catálogo de scripts e os bancos de dados da loja).

Licenças (pasta licencas): o Qt ${qt_version} (LGPL 3) vai como DLLs
separadas (Qt6*.dll e as pastas platforms, styles e sqldrivers), que podem
ser trocadas por outra compilação da mesma versão; o código-fonte é o pacote
qt6-base ${qt_version} do Debian com o patch incluído. libmariadb.dll é o
MariaDB Connector/C (LGPL 2.1) do pacote mariadb ${maria_version} do Debian. As
DLLs do compilador (libstdc++, libgcc, winpthread) seguem a exceção de
biblioteca de tempo de execução do GCC e a licença MIT.
EOF

cp /usr/share/common-licenses/LGPL-3 "$out/licencas/LGPL-3.txt"
cp /usr/share/common-licenses/GPL-3 "$out/licencas/GPL-3.txt"
cp /usr/share/common-licenses/LGPL-2.1 "$out/licencas/LGPL-2.1.txt"
cp "$root"/cmake/windows-deps/qt6-base-*.patch "$out/licencas/"
cat >"$out/licencas/FONTES.txt" <<EOF
Qt: Debian source package qt6-base ${qt_version}, with the patch in this folder.
MariaDB Connector/C: the libmariadb folder of Debian source package mariadb ${maria_version}.
SQLite (inside sqldrivers/qsqlite.dll, public domain): Debian source package sqlite3 $(cat "$deps/sqlite.built" 2>/dev/null || cut -d' ' -f1 "$deps/sqlite.stamp").
Built by scripts/windows-deps.sh of the VelmUpdate sources.
EOF

rm -f "$root/dist/VelmUpdate-win64.zip"
(cd "$stage" && zip -qr -9 "$root/dist/VelmUpdate-win64.zip" VelmUpdate)
echo "$root/dist/VelmUpdate-win64.zip"
