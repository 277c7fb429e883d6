# Shared part of the MinGW-w64 cross toolchains. The win32 threads model:
# nothing here needs posix threads, and it spares every program the
# winpthreads library. TOOLCHAIN_PREFIX and CMAKE_SYSTEM_PROCESSOR are set by
# the including file.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER   ${TOOLCHAIN_PREFIX}-gcc-win32)
set(CMAKE_CXX_COMPILER ${TOOLCHAIN_PREFIX}-g++-win32)
set(CMAKE_RC_COMPILER  ${TOOLCHAIN_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TOOLCHAIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static archives only (libz.a, not the import library of zlib1.dll).
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# Everything is linked statically: Setup.exe and the helper DLLs must run
# without any runtime DLL beside them.
# Each function and datum in its own section, and the linker keeps only what
# is reached: what ships carries no unused code. No run-time type information
# beyond what exceptions need: nothing asks a type for its name or casts
# dynamically, and the tables cost every class with virtual functions.
set(CMAKE_C_FLAGS_INIT   "-ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_INIT "-ffunction-sections -fdata-sections -fno-rtti")
set(CMAKE_EXE_LINKER_FLAGS_INIT    "-static -static-libgcc -static-libstdc++ -Wl,--gc-sections")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--gc-sections")

# ctest runs the Windows programs under Wine, each under the loader of its
# machine type (the 32-bit one for this build's i686 programs: scripts/wine-run).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
