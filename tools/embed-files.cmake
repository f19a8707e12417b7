# Writes a C++ source that holds the given files as byte arrays, with a table
# of their names relative to BASE_DIR. BASE_DIR may list several directories
# (files made by the build live apart from the tree); a file is named after
# the first one that holds it. Run as a script:
#   cmake -DBASE_DIR=<dir[;dir...]> -DOUTPUT=<file.cpp> -DFILES=<a;b;...> [-DFUNCTION=<name>] -P embed-files.cmake
# The table type and the functions that answer it (FUNCTION, by default
# embedded_ui_files) are declared in app/src/shell/embedded_files.hpp.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/write-if-changed.cmake)
if(NOT DEFINED BASE_DIR OR NOT DEFINED OUTPUT)
  message(FATAL_ERROR "embed-files: BASE_DIR and OUTPUT are required")
endif()
if(NOT DEFINED FUNCTION)
  set(FUNCTION embedded_ui_files)
endif()

set(body "")
set(table "")
set(index 0)
list(SORT FILES)
foreach(path IN LISTS FILES)
  set(name "")
  foreach(base IN LISTS BASE_DIR)
    file(RELATIVE_PATH candidate "${base}" "${path}")
    if(NOT candidate MATCHES "^\\.\\./")
      set(name "${candidate}")
      break()
    endif()
  endforeach()
  if(name STREQUAL "" OR name MATCHES "[\"\\\\]")
    message(FATAL_ERROR "embed-files: ${path} is outside ${BASE_DIR} or has an unusable name")
  endif()
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  # One "0x..," per byte, 16 bytes a line.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n  " bytes "${bytes}")
  # A trailing zero keeps an empty file's array legal; it is not counted.
  string(APPEND body "alignas(8) const unsigned char file_${index}[] = {\n  ${bytes}0x00};\n")
  string(APPEND table "    {\"${name}\", {file_${index}, ${size}}},\n")
  math(EXPR index "${index} + 1")
endforeach()

set(content "// Generated at build time by tools/embed-files.cmake; do not edit.\n")
string(APPEND content "#include \"embedded_files.hpp\"\n\n#include <array>\n\nnamespace murkline::app {\nnamespace {\n\n")
string(APPEND content "${body}\n")
if(index EQUAL 0)
  string(APPEND content "const std::array<EmbeddedFile, 0> files{};\n")
else()
  string(APPEND content "const std::array<EmbeddedFile, ${index}> files{{\n${table}}};\n")
endif()
string(APPEND content "\n}  // namespace\n\nstd::span<const EmbeddedFile> ${FUNCTION}() { return files; }\n\n}  // namespace murkline::app\n")

write_if_changed("${OUTPUT}" "${content}")
