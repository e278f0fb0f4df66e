# Run by CTest before it runs anything (the directory's TEST_INCLUDE_FILES): registers the tests
# of one test program, read from its --gtest_list_tests, one CTest test per suite, so that a
# suite pays the program's start-up once. The runs of the real program (names matching
# PRISM_OWN_PROCESS, GoogleTest patterns) are left out of those and of the whole-program run:
# each suite of them is one process of its own (a test program's start-up costs half a second
# of CPU, so not one per test), which CTest runs beside the others.
#
# Names: "<program>.<Suite>" for a suite, the parameterised suites' prefixes dropped (their
# instantiations run together), and "<program>.<Suite>" with its prefix (as GoogleTest names it)
# for a suite of runs of the real program, "<program>.<Suite>.<Test>" when it has one test.
# Every test writes GoogleTest's JSON report to PRISM_RESULTS_DIR/<name>.json ('/' made '_'),
# from which scripts/prism test names the slowest and the failed tests one by one.
#
# Inputs: PRISM_PROGRAM (path), PRISM_NAME (test_<folder>), PRISM_OWN_PROCESS (list of
# patterns), PRISM_LIST_FILE (the cached listing), PRISM_TIMEOUT_S (a whole suite's bound),
# PRISM_COST_OWN_PROCESS (a run of the real program's CTest COST), PRISM_RESULTS_DIR,
# PRISM_SLOTS (a test's CTest PROCESSORS) and PRISM_REAL_CLOCK (patterns of the runs that mostly
# wait on the real clock, which take one slot).

set(list_file "${PRISM_LIST_FILE}")
if(NOT EXISTS "${PRISM_PROGRAM}")
  # Not built yet: one test that says so rather than none at all.
  add_test("${PRISM_NAME}_NOT_BUILT" "${PRISM_NAME}_NOT_BUILT")
  return()
endif()
if(NOT EXISTS "${list_file}" OR "${PRISM_PROGRAM}" IS_NEWER_THAN "${list_file}")
  execute_process(COMMAND "${PRISM_PROGRAM}" --gtest_list_tests
    OUTPUT_VARIABLE listing ERROR_VARIABLE list_errors RESULT_VARIABLE list_status
    TIMEOUT 120)
  if(NOT list_status EQUAL 0)
    message(WARNING "${PRISM_NAME}: --gtest_list_tests failed (${list_status}): ${list_errors}")
    add_test("${PRISM_NAME}_LIST_FAILED" "${PRISM_PROGRAM}" --gtest_list_tests)
    return()
  endif()
  file(WRITE "${list_file}" "${listing}")
else()
  file(READ "${list_file}" listing)
endif()

# GoogleTest's glob patterns as regular expressions ('*' any run, '?' one character).
function(prism_glob_regexes patterns out)
  set(regexes "")
  foreach(pattern ${patterns})
    string(REGEX REPLACE "([][.+^$()|\\\\])" "\\\\\\1" regex "${pattern}")
    string(REPLACE "*" ".*" regex "${regex}")
    string(REPLACE "?" "." regex "${regex}")
    list(APPEND regexes "^${regex}$")
  endforeach()
  set(${out} "${regexes}" PARENT_SCOPE)
endfunction()
prism_glob_regexes("${PRISM_OWN_PROCESS}" own_process_regexes)
prism_glob_regexes("${PRISM_REAL_CLOCK}" real_clock_regexes)

# Comments carry the parameters ("  # GetParam() = ..."), which may hold any character.
string(REGEX REPLACE " *#[^\n]*" "" listing "${listing}")
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
set(suites "")
set(own_suites "")
foreach(line ${lines})
  if(line STREQUAL "")
    continue()
  endif()
  if(NOT line MATCHES "^ ")
    string(REGEX REPLACE "\\.$" "" suite "${line}")
    continue()
  endif()
  string(STRIP "${line}" test)
  set(full "${suite}.${test}")
  if(full MATCHES "(^|/|\\.)DISABLED_")
    continue()
  endif()
  set(own FALSE)
  foreach(regex ${own_process_regexes})
    if(full MATCHES "${regex}")
      set(own TRUE)
    endif()
  endforeach()
  if(own)
    # (CTest reads this file without the project's policies, so no if(IN_LIST).)
    list(FIND own_suites "${suite}" known)
    if(known EQUAL -1)
      list(APPEND own_suites "${suite}")
    endif()
    string(MAKE_C_IDENTIFIER "${suite}" suite_id)
    list(APPEND own_tests_${suite_id} "${full}")
  else()
    string(REGEX REPLACE "^[^/]*/" "" bare "${suite}")
    list(APPEND suites "${bare}")
  endif()
endforeach()
list(REMOVE_DUPLICATES suites)

string(REPLACE ";" ":" exclude "${PRISM_OWN_PROCESS}")
function(prism_results_option name out)
  string(REPLACE "/" "_" file "${name}")
  set(${out} "--gtest_output=json:${PRISM_RESULTS_DIR}/${file}.json" PARENT_SCOPE)
endfunction()
foreach(bare ${suites})
  set(name "${PRISM_NAME}.${bare}")
  prism_results_option("${name}" results)
  # The bare suite and every instantiation of it, without the runs that have their own process.
  add_test("${name}" "${PRISM_PROGRAM}" "--gtest_filter=${bare}.*:*/${bare}.*-${exclude}"
    "${results}")
  # Labelled: every test of a suite also runs in its program's shuffled whole run, so CI leaves
  # the suites alone out (ctest -LE suite) and a developer runs one by name.
  set_tests_properties("${name}" PROPERTIES TIMEOUT ${PRISM_TIMEOUT_S} LABELS suite
    PROCESSORS ${PRISM_SLOTS})
endforeach()
foreach(suite ${own_suites})
  string(MAKE_C_IDENTIFIER "${suite}" suite_id)
  set(tests ${own_tests_${suite_id}})
  list(LENGTH tests count)
  if(count EQUAL 1)
    set(name "${PRISM_NAME}.${tests}")
  else()
    set(name "${PRISM_NAME}.${suite}")
    list(FIND suites "${suite}" taken)
    if(NOT taken EQUAL -1)
      # The suite's other tests already have this name.
      set(name "${name}.EndToEnd")
    endif()
  endif()
  string(REPLACE ";" ":" filter "${tests}")
  prism_results_option("${name}" results)
  add_test("${name}" "${PRISM_PROGRAM}" "--gtest_filter=${filter}" "${results}")
  # A run of the real program takes longer than most suites, so it starts before them
  # (tests/CMakeLists.txt). Alone, a skip shows as one; among others it would hide their
  # failures, so there the test run names the skipped ones.
  math(EXPR cost "${PRISM_COST_OWN_PROCESS} * ${count}")
  # One that mostly waits on the real clock takes one of CTest's slots, the others a core's two.
  set(slots ${PRISM_SLOTS})
  list(GET tests 0 first)
  foreach(regex ${real_clock_regexes})
    if(first MATCHES "${regex}")
      set(slots 1)
    endif()
  endforeach()
  set_tests_properties("${name}" PROPERTIES COST ${cost} PROCESSORS ${slots})
  if(count EQUAL 1)
    set_tests_properties("${name}" PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  else()
    set_tests_properties("${name}" PROPERTIES TIMEOUT ${PRISM_TIMEOUT_S})
  endif()
endforeach()
