# Joins text files, byte for byte and in the given order, into one file. Run
# as a script:
#   cmake -DOUTPUT=<file> -DFILES=<a;b;...> -P join-files.cmake
# The page script app.js is made this way from the parts ui/src/parts.txt
# lists (ui/app_parts.js joins them the same way for the page tests).
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/write-if-changed.cmake)
if(NOT DEFINED OUTPUT OR NOT DEFINED FILES)
  message(FATAL_ERROR "join-files: OUTPUT and FILES are required")
endif()

set(content "")
foreach(path IN LISTS FILES)
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "join-files: ${path} does not exist")
  endif()
  file(READ "${path}" part)
  string(APPEND content "${part}")
endforeach()

write_if_changed("${OUTPUT}" "${content}")
