# Registers one test binary's tests with CTest; CTest reads this script (through a small
# include file per binary that sets the variables below) each time it starts.
#
# A sanitized Qt test process costs more to start than most of its tests take to run, so the
# plain tests run one gtest suite per process (`<Area>.<Suite>`, `--gtest_filter=<Suite>.*`).
# Tests that start an X server stay one process per case: each is long, and one failing to
# draw must not take its neighbours with it.
#
# Input variables:
#   area           prefix of the test names and the label of every test
#   binary         the test binary
#   launcher       command put before the binary (env(1) with the tests' environment)
#   cmake_command  cmake, to stand in for tests that could not be listed
#   desktop_suites suites (as written in TEST/TEST_F/TEST_P) whose cases need an X server
#   suite_timeout  seconds one suite's process may take; desktop cases get desktop_timeout
#   desktop_timeout
#
# The binary's test list is read once per build of the binary (or change of this script) and
# kept beside it; if the binary is missing or cannot list its tests, a failing test says so
# instead of the suites.

set(suites_file "${binary}_suites.cmake")

function(quoted out value)
  set(${out} "[==[${value}]==]" PARENT_SCOPE)
endfunction()

# Appends the CTest lines for `suite` and its `suite_cases` to `content`.
macro(register_suite)
  if(suite AND suite_cases AND NOT suite MATCHES "^DISABLED_")
    # The name as written in the source: gtest adds "Prefix/" for value-parameterised suites
    # and "/N" for typed ones.
    string(REGEX REPLACE "/[0-9]+$" "" written "${suite}")
    string(REGEX REPLACE "^.*/" "" written "${written}")
    list(FIND desktop_suites "${written}" desktop_index)
    if(desktop_index GREATER -1)
      foreach(name IN LISTS suite_cases)
        if(NOT name MATCHES "^DISABLED_")
          quoted(q_name "${area}.${suite}.${name}")
          quoted(q_filter "--gtest_filter=${suite}.${name}")
          string(APPEND content
            "add_test(${q_name} ${q_launcher} ${q_binary} ${q_filter})\n"
            "set_tests_properties(${q_name} PROPERTIES LABELS [==[${area};desktop]==]"
            " TIMEOUT ${desktop_timeout} COST 100)\n")
          if(area STREQUAL "Desktops")
            string(APPEND content "desktop_session(${q_name} ${desktop_sessions_listed})\n")
            math(EXPR desktop_sessions_listed "${desktop_sessions_listed} + 1")
          endif()
        endif()
      endforeach()
    else()
      quoted(q_name "${area}.${suite}")
      quoted(q_filter "--gtest_filter=${suite}.*")
      list(LENGTH suite_cases cases)
      string(APPEND content
        "add_test(${q_name} ${q_launcher} ${q_binary} ${q_filter})\n"
        "set_tests_properties(${q_name} PROPERTIES LABELS ${area}"
        " TIMEOUT ${suite_timeout} COST ${cases})\n")
    endif()
  endif()
endmacro()

function(write_suites)
  execute_process(
    COMMAND ${launcher} "${binary}" --gtest_list_tests
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE listing_errors
    RESULT_VARIABLE listing_result
    TIMEOUT 120)
  set(q_launcher "")
  foreach(word IN LISTS launcher)
    quoted(q_word "${word}")
    string(APPEND q_launcher " ${q_word}")
  endforeach()
  string(STRIP "${q_launcher}" q_launcher)
  quoted(q_binary "${binary}")
  if(NOT listing_result EQUAL 0)
    # A failing test stands for the binary's tests; no list is kept, so the next run of CTest
    # lists them again.
    message(WARNING "${binary} --gtest_list_tests failed (${listing_result}):\n${listing_errors}")
    quoted(q_name "${area}.ListingTests")
    quoted(q_cmake "${cmake_command}")
    set(content "add_test(${q_name} ${q_cmake} -E false)\n")
    string(APPEND content "set_tests_properties(${q_name} PROPERTIES LABELS ${area})\n")
    set(suites_content "${content}" PARENT_SCOPE)
    set(suites_failed TRUE PARENT_SCOPE)
    return()
  endif()

  # The listing has "Suite." lines followed by "  Case" lines; parameterised ones carry a
  # "  # GetParam() = ..." comment after the name.
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(content "")
  set(desktop_sessions_listed 0)
  set(suite "")
  set(suite_cases "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE " *#.*$" "" line "${line}")
    if(line MATCHES "^  ([^ ]+)$")
      list(APPEND suite_cases "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^([^ ]+)\\.$")
      set(next_suite "${CMAKE_MATCH_1}")
      register_suite()
      set(suite "${next_suite}")
      set(suite_cases "")
    endif()
  endforeach()
  register_suite()
  set(suites_content "${content}" PARENT_SCOPE)
  set(suites_failed FALSE PARENT_SCOPE)
endfunction()

# A case that also starts a window manager or a Wayland compositor (the Desktops area) shares
# the machine with at most one such case per two processors this run may use: a compositor's
# start-up and its input round trips miss their waits when two of them share two cores. Beside
# it run the other tests, so that a machine with two cores is not left to one desktop case
# while a hundred plain suites wait. The number of processors is read each time CTest starts,
# as `make test` reads it for its jobs; case `index` takes one of that many locks.
execute_process(COMMAND nproc OUTPUT_VARIABLE desktop_cores OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE desktop_cores_result)
if(NOT desktop_cores_result EQUAL 0 OR NOT desktop_cores MATCHES "^[0-9]+$")
  set(desktop_cores 2)
endif()
math(EXPR desktop_sessions "${desktop_cores} / 2")
if(desktop_sessions LESS 1)
  set(desktop_sessions 1)
endif()
function(desktop_session name index)
  math(EXPR slot "${index} % ${desktop_sessions}")
  set_tests_properties("${name}" PROPERTIES RESOURCE_LOCK "desktop-session-${slot}")
endfunction()

if(NOT EXISTS "${binary}")
  add_test("${area}.NotBuilt" "${binary}")
  set_tests_properties("${area}.NotBuilt" PROPERTIES LABELS "${area}")
elseif(NOT EXISTS "${suites_file}" OR "${binary}" IS_NEWER_THAN "${suites_file}"
       OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${suites_file}")
  write_suites()
  if(suites_failed)
    file(REMOVE "${suites_file}")
    file(WRITE "${suites_file}.failed" "${suites_content}")
    include("${suites_file}.failed")
  else()
    file(REMOVE "${suites_file}.failed")
    file(WRITE "${suites_file}" "${suites_content}")
    include("${suites_file}")
  endif()
else()
  include("${suites_file}")
endif()
