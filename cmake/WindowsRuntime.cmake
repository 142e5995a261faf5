# What a Windows program of this build needs beside it at run time: the Qt
# DLLs and plugins, libmariadb.dll for Qt's MySQL driver, and the compiler's
# runtime DLLs that the Qt DLLs import. The package copies them beside the
# exe (scripts/windows-package.sh); the tests find them under Wine through
# WINEPATH and QT_PLUGIN_PATH (VELM_WINDOWS_RUNTIME_ENV). Wine keeps every
# variable named QT_... of the Linux environment from the Windows program
# (they would be meant for a Linux Qt) and hands WINEQT_... over as QT_...:
# the Qt variables of a test under Wine are written with that prefix.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
    OUTPUT_VARIABLE velm_libstdcxx_dll OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(VELM_WINDOWS_GCC_RUNTIME_DIR ${velm_libstdcxx_dll} DIRECTORY)
find_file(VELM_WINPTHREAD_DLL libwinpthread-1.dll
    PATHS /usr/x86_64-w64-mingw32/lib /usr/x86_64-w64-mingw32/bin NO_DEFAULT_PATH
    NO_CMAKE_FIND_ROOT_PATH REQUIRED)
get_filename_component(VELM_WINDOWS_WINPTHREAD_DIR ${VELM_WINPTHREAD_DLL} DIRECTORY)

set(VELM_WINDOWS_RUNTIME_DIRS
    ${VELM_WINDOWS_DEPS}/qt/bin
    ${VELM_WINDOWS_DEPS}/mariadb/lib/mariadb
    ${VELM_WINDOWS_GCC_RUNTIME_DIR}
    ${VELM_WINDOWS_WINPTHREAD_DIR})
set(velm_wine_path "")
foreach(dir ${VELM_WINDOWS_RUNTIME_DIRS})
    string(REPLACE "/" "\\\\" dir "Z:${dir}")
    list(APPEND velm_wine_path "${dir}")
endforeach()
# CTest's ENVIRONMENT is a list itself: the folders' separator escaped.
string(REPLACE ";" "\\;" velm_wine_path "${velm_wine_path}")
set(VELM_WINDOWS_RUNTIME_ENV
    "WINEPATH=${velm_wine_path}"
    "WINEQT_PLUGIN_PATH=Z:${VELM_WINDOWS_DEPS}/qt/plugins")
