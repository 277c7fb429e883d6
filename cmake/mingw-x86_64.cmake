# 64-bit Windows: the same sources, built to be tested under Wine here (this
# machine's kernel runs no 32-bit Linux processes, so 32-bit Wine cannot run).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TOOLCHAIN_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
