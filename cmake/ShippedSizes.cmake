# Prints the shipped binaries' sizes in bytes, as built and stripped, and writes the same table
# to OUT. Run with cmake -P after the shipped and the handheld builds. A copy is stripped, so
# the binaries the tests and the demo run keep their debug information.
#   -DSTRIP=i686 strip  -DBIN_DIR=folder  "-DFILES=a;b"  -DARM_DLL=path  -DOUT=file
cmake_minimum_required(VERSION 3.21)
include(${CMAKE_CURRENT_LIST_DIR}/StrippedCopy.cmake)

set(rows "")
# size_row(LABEL PATH STRIP): one table row; a binary that is not there is said to be missing.
function(size_row label path strip)
  if(NOT EXISTS "${path}")
    set(rows "${rows}| ${label} | missing | missing |\n" PARENT_SCOPE)
    return()
  endif()
  file(SIZE "${path}" built)
  set(copy "${OUT}.strip.tmp")
  quorvant_stripped_copy("${path}" "${copy}" "${strip}" failed)
  if(failed)
    set(stripped "strip failed")
  else()
    file(SIZE "${copy}" stripped)
    file(REMOVE "${copy}")
  endif()
  set(rows "${rows}| ${label} | ${built} | ${stripped} |\n" PARENT_SCOPE)
endfunction()

foreach(name ${FILES})
  size_row("${name}" "${BIN_DIR}/${name}" "${STRIP}")
endforeach()
size_row("arm/Pellisard.dll" "${ARM_DLL}" "") # stripped by its link

set(table "| binary | as built | stripped |\n|---|---:|---:|\n${rows}")
file(WRITE "${OUT}" "${table}")
message("Shipped binaries, bytes (also in ${OUT}):\n${table}")
