# Pellisard.dll for a Pocket PC 2003 handheld (Windows CE 4.2, ARMv4), built on this machine
# with our compiler driver (tools/armce/armce-cc: clang to ARM assembly, then the CE binutils
# that scripts/arm-toolchain.sh builds). Builds the device library only; see device/README.md.
#
#   cmake -S . -B build-arm -DCMAKE_TOOLCHAIN_FILE=cmake/arm-wince-clang.cmake \
#         -DQUORVANT_CE_BINUTILS=$(bash scripts/arm-toolchain.sh)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ARM)
set(QUORVANT_WINCE ON CACHE BOOL "Build Pellisard.dll for the handheld" FORCE)
# No CE C runtime here: the DLL brings its entry point and the helpers clang calls.
set(QUORVANT_CE_OWN_RUNTIME ON CACHE BOOL "Link the DLL's own entry point and EABI helpers" FORCE)

set(QUORVANT_CE_BINUTILS "$ENV{QUORVANT_CE_BINUTILS}" CACHE PATH "binutils for arm-mingw32ce")
if(NOT EXISTS "${QUORVANT_CE_BINUTILS}/bin/arm-mingw32ce-ld")
  message(FATAL_ERROR "QUORVANT_CE_BINUTILS must name the folder scripts/arm-toolchain.sh prints")
endif()
# zlib's sources come with the toolchain's folder, so they follow its key like the tools below.
set(QUORVANT_CE_ZLIB_SOURCES ${QUORVANT_CE_BINUTILS}/zlib CACHE PATH "zlib's C sources" FORCE)

set(driver ${CMAKE_CURRENT_LIST_DIR}/../tools/armce/armce-cc)
set(CMAKE_C_COMPILER ${driver})
set(CMAKE_CXX_COMPILER ${driver})
# The toolchain's folder changes with its cache key (scripts/arm-toolchain.sh), so nothing
# cached may keep an old one: the tools are forced (and set again by the top CMakeLists, over
# what CMake's compiler files of the first configure say), and the driver is told the folder by
# the top CMakeLists' compile and link options, which follow QUORVANT_CE_BINUTILS on every
# configure.
set(CMAKE_AR ${QUORVANT_CE_BINUTILS}/bin/arm-mingw32ce-ar CACHE FILEPATH "" FORCE)
set(CMAKE_RANLIB ${QUORVANT_CE_BINUTILS}/bin/arm-mingw32ce-ranlib CACHE FILEPATH "" FORCE)

# The driver takes gcc's options (clang does) and links like mingw's gcc, so CMake is told to
# treat it as that instead of probing it: it cannot link the programs CMake's probes build.
foreach(lang C CXX)
  set(CMAKE_${lang}_COMPILER_FORCED TRUE)
  set(CMAKE_${lang}_COMPILER_ID_RUN TRUE)
  set(CMAKE_${lang}_COMPILER_ID GNU)
  set(CMAKE_${lang}_COMPILER_VERSION 12.2)
  set(CMAKE_${lang}_COMPILER_WORKS TRUE)
endforeach()
# The desktop's default libraries do not exist on CE; coredll is linked where it is used.
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "")
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "")
set(CMAKE_C_STANDARD_COMPUTED_DEFAULT 17)
set(CMAKE_CXX_STANDARD_COMPUTED_DEFAULT 14)
set(CMAKE_SIZEOF_VOID_P 4)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
