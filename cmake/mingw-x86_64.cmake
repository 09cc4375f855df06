# Cross-compiling Tolvane for 64-bit Windows with Debian's MinGW-w64 (x86_64, posix threads:
# std::thread needs them), tests run under 64-bit Wine. The add-in built this way is the one
# 64-bit Office loads; the 32-bit build (mingw-i686.cmake) serves VB6 and 32-bit Office.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(TOLVANE_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TOLVANE_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOLVANE_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TOLVANE_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TOLVANE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Nothing but system DLLs is imported: the C++ runtime and winpthread are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Debian's wine64 package beside wine32: a WINEARCH=win64 prefix runs 64-bit and 32-bit programs.
# The tests run in that prefix whatever prefix the calling shell has (TOLVANE_WINE_BITS=64 on
# every test, see CMakeLists.txt).
find_program(TOLVANE_WINE wine REQUIRED)
find_program(TOLVANE_WINE64_LOADER wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
