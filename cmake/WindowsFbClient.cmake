# The Firebird client on Windows: no import library (Windows would refuse to
# start the program without fbclient.dll), only the C API's header, taken
# from the build machine's firebird-dev (the header is the same on both
# systems) and copied apart so that no other host header reaches the target.
find_file(VELM_IBASE_H ibase.h PATHS /usr/include /usr/include/firebird
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(FBCLIENT_INCLUDE_DIR ${PROJECT_BINARY_DIR}/firebird-include)
configure_file(${VELM_IBASE_H} ${FBCLIENT_INCLUDE_DIR}/ibase.h COPYONLY)
set(FBCLIENT_LIBRARY "")
