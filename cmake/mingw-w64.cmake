# Cross build of the core for Windows; tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Packages of the build machine (its GoogleTest) are not for the target.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
# Without a static runtime a test fails silently for want of a DLL.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# The Windows libraries that scripts/windows-deps.sh builds (Qt, MariaDB
# Connector/C): their prefix as VELM_WINDOWS_DEPS. Qt's own build tools are
# the build machine's Qt of the same version.
if(VELM_WINDOWS_DEPS)
    list(APPEND CMAKE_FIND_ROOT_PATH ${VELM_WINDOWS_DEPS}/qt ${VELM_WINDOWS_DEPS}/mariadb)
    set(QT_HOST_PATH /usr)
    set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
endif()
