# quorvant_cxx03(TARGET...): the target is part of Pellisard.dll and builds as the handheld's
# compilers need it, C++98/03 with every warning an error (the nearest check available here).
# No exceptions and no RTTI: the handheld's compilers do not all have them, and without them
# the DLL links no unwinder. The unwinder's lock makes a semaphore that nothing closes, so
# every load and unload of the DLL would leave one handle behind in the service.
function(quorvant_cxx03)
  foreach(target ${ARGN})
    set_target_properties(${target} PROPERTIES CXX_STANDARD 98 CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF)
    target_compile_options(${target} PRIVATE -pedantic-errors -Wall -Wextra -Wunused-parameter -Werror
                           -fno-exceptions -fno-rtti)
    # An ARMv4/v5 core rotates a misaligned word and Windows CE faults: a cast to a type of
    # stricter alignment is refused. Clang (the ARM build) sees only C-style casts; gcc's strict
    # form (the x86 and model builds of the same sources) also sees reinterpret_cast.
    if(QUORVANT_WINCE)
      target_compile_options(${target} PRIVATE -Wcast-align)
    else()
      target_compile_options(${target} PRIVATE -Wcast-align=strict)
    endif()
  endforeach()
endfunction()
