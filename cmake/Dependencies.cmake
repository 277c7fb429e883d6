# Third-party code, all from Debian's archive (scripts/bootstrap installs it).

# zlib: the native package or the MinGW one below the find root; the Windows
# programs link it statically (no zlib1.dll beside Setup.exe).
if(WIN32)
  set(ZLIB_USE_STATIC_LIBS ON)
endif()
find_package(ZLIB REQUIRED)

# GoogleTest from its sources, so that the cross build gets its own runner.
set(ANZ_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${ANZ_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/_deps/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)
# The Windows builds use the win32 threads model, which has no std::mutex:
# GoogleTest gets a Notification built on the system's events.
if(WIN32)
  foreach(target gtest gtest_main)
    target_compile_options(${target} PUBLIC -include ${CMAKE_CURRENT_LIST_DIR}/gtest-notification.h)
  endforeach()
endif()

# The LZMA SDK sources (Debian's lzma-dev) for compression mode 2.
set(ANZ_LZMA_SDK /usr/include/lzma CACHE PATH "LZMA SDK C sources")
