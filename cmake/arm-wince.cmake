# Pellisard.dll for a Pocket PC 2003 handheld (Windows CE 4.2, ARM) with a gcc-based ARM
# Windows CE cross compiler of the arm-mingw32ce kind (CeGCC's mingw32ce flavour). Builds the
# device library only; see device/README.md. Not run on this machine: no such compiler here.
#
#   cmake -S . -B build-ce -DCMAKE_TOOLCHAIN_FILE=cmake/arm-wince.cmake \
#         -DQUORVANT_CE_ROOT=/opt/mingw32ce -DQUORVANT_CE_ZLIB=/opt/zlib-wince
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ARM)
set(QUORVANT_WINCE ON CACHE BOOL "Build Pellisard.dll for the handheld" FORCE)

set(QUORVANT_CE_ROOT /opt/mingw32ce CACHE PATH "Where the ARM CE cross compiler is installed")
set(QUORVANT_CE_PREFIX arm-mingw32ce CACHE STRING "The cross compiler's program prefix")
set(QUORVANT_CE_ZLIB /opt/zlib-wince CACHE PATH "zlib built for ARM CE: include/zlib.h, lib/libz.a")

set(CMAKE_C_COMPILER   ${QUORVANT_CE_ROOT}/bin/${QUORVANT_CE_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${QUORVANT_CE_ROOT}/bin/${QUORVANT_CE_PREFIX}-g++)
set(CMAKE_RC_COMPILER  ${QUORVANT_CE_ROOT}/bin/${QUORVANT_CE_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH ${QUORVANT_CE_ROOT}/${QUORVANT_CE_PREFIX} ${QUORVANT_CE_ZLIB})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
