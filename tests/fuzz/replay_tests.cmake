# Run by the build (cmake -P): writes OUT, the ctest file with one replay
# test per fuzz target that `FORMATS fuzz` (the format registry) names.
# SOURCES is tests/fuzz, BINARIES where the replay drivers are built, CORPUS
# the corpus folder.
execute_process(COMMAND ${FORMATS} fuzz OUTPUT_VARIABLE names RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${FORMATS} fuzz failed (${status})")
endif()
string(REGEX REPLACE "\n+$" "" names "${names}")
string(REPLACE "\n" ";" names "${names}")
set(text "# Written by the build from the format registry's fuzz targets (voxmira-formats fuzz).\n")
foreach(name IN LISTS names)
  if(NOT name MATCHES "^[a-z0-9_]+$")
    message(FATAL_ERROR "voxmira-formats fuzz: '${name}' is no target name")
  endif()
  if(EXISTS ${SOURCES}/fuzz_${name}.cpp)
    string(APPEND text "add_test(fuzz_replay_${name} [=[${BINARIES}/replay_${name}]=] [=[${CORPUS}/${name}]=])\n")
  else()
    string(APPEND text "add_test(fuzz_replay_${name} /bin/sh -c [=[echo 'the format registry names the fuzz target ${name}: "
                       "tests/fuzz/fuzz_${name}.cpp is missing' >&2; exit 1]=])\n")
  endif()
endforeach()
file(WRITE ${OUT} "${text}")
