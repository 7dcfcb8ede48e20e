# What ships does not depend on where it is built. In the shipped and the handheld trees,
# __FILE__ names a source from the project's folder; debug information keeps whole paths for
# debugging here, and stripping takes it out of what ships. In the outer tree, every build
# writes release/ (cmake/ReleaseFolder.cmake) from the two shipped binaries.
if(QUORVANT_SHIPPED_ONLY OR QUORVANT_WINCE)
  add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=>)
elseif(NOT QUORVANT_DEVICE_MODEL)
  add_custom_target(release ALL
    COMMAND ${CMAKE_COMMAND} -DSTRIP=${CMAKE_STRIP} -DEXE=${QUORVANT_BIN_DIR}/Quorvant.exe
            -DARM_DLL=${QUORVANT_BIN_DIR}/arm/Pellisard.dll -DOUT_DIR=${CMAKE_BINARY_DIR}/release
            -P ${CMAKE_CURRENT_LIST_DIR}/ReleaseFolder.cmake
    VERBATIM)
  add_dependencies(release quorvant_shipped quorvant_arm)
endif()
