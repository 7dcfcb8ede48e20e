# quorvant_stripped_copy(SOURCE DEST STRIP ERROR): writes DEST, SOURCE without its symbol table
# and debug sections, and sets ERROR to what went wrong, or to nothing. For use in cmake -P
# scripts (the size step, the release folder), so that both strip the same way.
#
# strip writes the current time into the PE header unless SOURCE_DATE_EPOCH says otherwise; 0
# there, as in the handheld DLL's link (--no-insert-timestamp), gives the same bytes on every
# build of the same sources. An empty STRIP copies SOURCE as it is: the handheld's linker already
# writes its DLL stripped (-s), and the CE strip would stamp it with the current time (it reads
# no SOURCE_DATE_EPOCH) and mark it for uniprocessor machines only.
function(quorvant_stripped_copy source dest strip error)
  if(strip STREQUAL "")
    file(COPY_FILE "${source}" "${dest}" RESULT failed)
  else()
    execute_process(COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 "${strip}" -o "${dest}" "${source}"
                    RESULT_VARIABLE failed ERROR_VARIABLE output OUTPUT_VARIABLE output)
    if(failed)
      set(failed "${strip} failed on ${source}: ${output}")
    endif()
  endif()
  if(failed)
    set(${error} "${failed}" PARENT_SCOPE)
  else()
    set(${error} "" PARENT_SCOPE)
  endif()
endfunction()
