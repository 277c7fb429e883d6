# 64-bit Windows: the same sources, built to be tested under the 64-bit Wine
# loader (also where the kernel runs no 32-bit Linux programs, which the
# 32-bit loader is), and for the x86-64 Windows tools.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TOOLCHAIN_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
