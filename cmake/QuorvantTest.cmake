# GoogleTest from Debian's sources, built with the cross compiler; tests run under Wine.
enable_testing()
if(NOT TARGET gtest)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()

# quorvant_add_gtest(NAME [OWN_MAIN] LABEL <device|desktop> SOURCES ... LIBS ...)
# One ctest entry per test program. The label picks the Wine prefix and display that the
# test command gives it: device tests see the emulated handheld's screen, desktop tests a
# plain desktop (one prefix's screen metrics follow its newest virtual desktop).
function(quorvant_add_gtest name)
  cmake_parse_arguments(T "OWN_MAIN" "LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} gmock gtest)
  if(NOT T_OWN_MAIN)
    target_link_libraries(${name} PRIVATE gtest_main)
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABEL}" TIMEOUT 600
                       ENVIRONMENT "QV_GROUP=${T_LABEL}" RESOURCE_LOCK "${T_LABEL}")
endfunction()
