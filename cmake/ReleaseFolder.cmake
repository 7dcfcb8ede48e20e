# Writes the release folder: exactly what ships, stripped, and a SHA256SUMS that `sha256sum -c`
# checks from inside it. Run with cmake -P after the shipped and the handheld builds.
#   -DSTRIP=i686 strip  -DEXE=Quorvant.exe  -DARM_DLL=the handheld's Pellisard.dll  -DOUT_DIR=folder
cmake_minimum_required(VERSION 3.21)
include(${CMAKE_CURRENT_LIST_DIR}/StrippedCopy.cmake)

# Made beside the folder and then moved into its place, so that a build cut off half-way leaves
# no half-written folder under the release's name (the next build removes the scratch one).
set(work "${OUT_DIR}.partial")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")

set(names "")
# release_file(SOURCE STRIP): SOURCE stripped into the folder under its own name.
macro(release_file source strip)
  get_filename_component(name "${source}" NAME)
  quorvant_stripped_copy("${source}" "${work}/${name}" "${strip}" error)
  if(error)
    message(FATAL_ERROR "release: ${error}")
  endif()
  list(APPEND names "${name}")
endmacro()
release_file("${EXE}" "${STRIP}")
release_file("${ARM_DLL}" "") # stripped by its link

list(SORT names)
set(sums "")
foreach(name ${names})
  file(SHA256 "${work}/${name}" hash)
  string(APPEND sums "${hash}  ${name}\n")
endforeach()
file(WRITE "${work}/SHA256SUMS" "${sums}")

file(REMOVE_RECURSE "${OUT_DIR}")
file(RENAME "${work}" "${OUT_DIR}")
message("Release (${OUT_DIR}):\n${sums}")
