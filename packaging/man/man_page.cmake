# Writes one gzipped man page from a program's --help and --version with help2man (run by
# packaging/CMakeLists.txt at build time, so the pages never drift from the programs).
# -D variables: HELP2MAN, PROGRAM, NAME (the page's one-line description), INCLUDE (an .h2m file
# with the sections --help lacks), DATA_DIR (the installed data folder), BUILD_DATA_DIR (where a
# build-tree program finds its data), SUBCOMMANDS (ON: a COMMANDS section from every
# `PROGRAM COMMAND --help`), OUTPUT (the .1.gz file).
cmake_minimum_required(VERSION 3.25)

# Text as roff: backslashes escaped, lines that would read as requests guarded, paths of the
# build tree shown as installed.
function(as_roff text out)
  string(REPLACE "${BUILD_DATA_DIR}" "${DATA_DIR}" text "${text}")
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

get_filename_component(program_name "${PROGRAM}" NAME)
get_filename_component(work "${OUTPUT}" DIRECTORY)
set(include "${work}/${program_name}.h2m")
file(READ "${INCLUDE}" sections)
string(REPLACE "@DATA_DIR@" "${DATA_DIR}" sections "${sections}")

if(SUBCOMMANDS)
  execute_process(COMMAND "${PROGRAM}" --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --help failed")
  endif()
  # The command list: the lines "  NAME …" between "Commands:" and the next blank line.
  string(REGEX MATCH "Commands:\n(.*)" list "${help}")
  string(REGEX REPLACE "\n\n.*" "" list "${CMAKE_MATCH_1}")
  string(REGEX MATCHALL "(^|\n)  [a-z][a-z-]*" names "${list}")
  string(APPEND sections "\n[COMMANDS]\n")
  foreach(name IN LISTS names)
    string(STRIP "${name}" name)
    execute_process(COMMAND "${PROGRAM}" ${name} --help OUTPUT_VARIABLE text RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${PROGRAM} ${name} --help failed")
    endif()
    as_roff("${text}" text)
    string(APPEND sections ".SS ${name}\n.nf\n${text}.fi\n")
  endforeach()
endif()
file(WRITE "${include}" "${sections}")

execute_process(
  # In another locale help2man turns the Russian texts into "?".
  COMMAND "${CMAKE_COMMAND}" -E env LC_ALL=C.UTF-8 "${HELP2MAN}" --locale=C.UTF-8 --no-info --section 1 --name "${NAME}" --include "${include}"
          --output "${work}/${program_name}.1" "${PROGRAM}"
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "help2man failed for ${PROGRAM}")
endif()
file(READ "${work}/${program_name}.1" page)
string(REPLACE "${BUILD_DATA_DIR}" "${DATA_DIR}" page "${page}")
file(WRITE "${work}/${program_name}.1" "${page}")
# gzip -n: no name or time stamp, so the same page gives the same bytes.
execute_process(COMMAND gzip -9nf "${work}/${program_name}.1" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gzip failed for ${work}/${program_name}.1")
endif()
