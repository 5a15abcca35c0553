# Run after a test program is linked (cmake -P): lists its tests and writes
# the CTest file that runs them in groups, a process per group.
#
# A process per test case cost more than the tests themselves: under the
# sanitizers every start maps the shadow memory, loads Qt and runs the
# static initialisers of a large program. A group of a dozen tests pays that
# once and still leaves ctest enough pieces to keep every core busy.
#
# Tests of suites whose name ends in "OnX" choose Qt's platform for the whole
# process (tests/support/XcbTestApplication.h): each runs alone.
#
# Variables:
#   PROGRAM      the test program
#   NAME         the program's name, the prefix of each group's name
#   LABEL        the CTest label of every group
#   CTEST_FILE   the file to write
#   RESULTS_DIR  where each group writes its GoogleTest XML report
#   GROUPS_FILE  a line per group: its name, its number of tests and its
#                report, so that scripts/test counts the tests of a group
#                that crashed before writing its report as failed
#   PER_GROUP    at most this many tests in a group
#   RUN_SERIAL   TRUE when the groups must run alone

execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${status}):\n${errors}")
endif()

# "Suite." lines, then "  Test" lines; a parameterised test's line ends in a
# comment with its parameter.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(tests)
set(own_process)
set(suite)
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*\\.)( |$)")
    set(suite "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  ([^ #]+)" AND suite)
    set(test "${suite}${CMAKE_MATCH_1}")
    if(suite MATCHES "OnX\\.$")
      list(APPEND own_process "${test}")
    else()
      list(APPEND tests "${test}")
    endif()
  endif()
endforeach()

# Groups of even size, in the program's own order, so a suite's tests stay
# together as they were written.
list(LENGTH tests count)
math(EXPR groups_count "(${count} + ${PER_GROUP} - 1) / ${PER_GROUP}")
set(groups)
if(groups_count GREATER 0)
  math(EXPR last "${groups_count} - 1")
  foreach(group_index RANGE ${last})
    math(EXPR first "${group_index} * ${count} / ${groups_count}")
    math(EXPR end "(${group_index} + 1) * ${count} / ${groups_count}")
    math(EXPR length "${end} - ${first}")
    list(SUBLIST tests ${first} ${length} group)
    list(JOIN group ":" filter)
    list(APPEND groups "${filter}")
  endforeach()
endif()
list(APPEND groups ${own_process})

set(content "")
set(manifest "")
set(index 0)
foreach(filter IN LISTS groups)
  math(EXPR index "${index} + 1")
  set(test "${NAME}/${index}")
  string(REPLACE ":" ";" members "${filter}")
  list(LENGTH members size)
  set(report "${RESULTS_DIR}/${NAME}-${index}.xml")
  string(APPEND content
         "add_test([=[${test}]=] [=[${PROGRAM}]=] [=[--gtest_filter=${filter}]=]"
         " [=[--gtest_output=xml:${report}]=])\n"
         "set_tests_properties([=[${test}]=] PROPERTIES LABELS [=[${LABEL}]=] COST ${size}"
         " RUN_SERIAL ${RUN_SERIAL})\n")
  string(APPEND manifest "${test}\t${size}\t${report}\n")
endforeach()
file(WRITE "${CTEST_FILE}" "${content}")
file(WRITE "${GROUPS_FILE}" "${manifest}")
