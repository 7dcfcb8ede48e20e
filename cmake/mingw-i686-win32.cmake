# Shipped binaries' toolchain: the win32 thread model, which links no winpthreads, so nothing
# but the product's own calls reaches the import tables (checked by tests/imports).
set(TOOLCHAIN_THREADS win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-i686-common.cmake)
