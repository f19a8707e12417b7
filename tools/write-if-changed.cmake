# write_if_changed(<file> <content>): writes the file only when its content
# differs, so an unchanged output rebuilds nothing that depends on it.
function(write_if_changed path content)
  if(EXISTS "${path}")
    file(READ "${path}" old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE "${path}" "${content}")
endfunction()
