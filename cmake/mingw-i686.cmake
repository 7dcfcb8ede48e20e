# Test and tooling toolchain: 32-bit Windows binaries from Debian's mingw-w64 with posix
# threads, which GoogleTest's std::mutex needs. Their static winpthreads imports calls that
# Windows XP lacks, so no shipped binary is built with it (see mingw-i686-win32.cmake).
set(TOOLCHAIN_THREADS posix)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-i686-common.cmake)
