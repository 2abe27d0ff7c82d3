# GoogleTest: the system package on Linux; for the mingw cross build it is
# compiled from Debian's sources so that the test executables run under Wine.
include_guard(GLOBAL)

# Each case of a test executable is a test of its own, run in a process of its
# own, except where starting a process costs more than most cases: under Wine.
option(TAVREL_TEST_PER_EXECUTABLE "One test (and process) per test executable, not per case"
  ${CMAKE_CROSSCOMPILING})

macro(tavrel_find_gtest)
  if(NOT TARGET GTest::gtest_main)
    if(CMAKE_CROSSCOMPILING)
      set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
      set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
      add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    else()
      find_package(GTest REQUIRED)
    endif()
  endif()
endmacro()

# tavrel_add_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>]
#                 [ENVIRONMENT <VAR=value...>])
# One test executable, its cases discovered by CTest. Under the cross build the
# discovery itself runs through the emulator (Wine) at test time.
function(tavrel_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  tavrel_find_gtest()
  add_executable(${name} ${ARG_SOURCES})
  # Every test executable, for builds that want the tests and nothing else.
  if(NOT TARGET tavrel_tests)
    add_custom_target(tavrel_tests)
  endif()
  add_dependencies(tavrel_tests ${name})
  # And the test executables of each label, for a build that runs one label.
  foreach(label IN LISTS ARG_LABELS)
    if(NOT TARGET tavrel_tests_${label})
      add_custom_target(tavrel_tests_${label})
    endif()
    add_dependencies(tavrel_tests_${label} ${name})
  endforeach()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main GTest::gmock)
  # The tests' own code is compiled with less optimisation than the program:
  # the largest test compiled in 21 s at -O2, 15 s at -O1, and what the tests
  # run of the program is the libraries, compiled as the program is.
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O1>)
  endif()
  if(CMAKE_CROSSCOMPILING)
    target_link_options(${name} PRIVATE -static)
  endif()
  # Windows on one display share its pointer, focus and clipboard: a test of
  # the views has a display to itself. Here each asks CTest for one of the
  # displays the test command starts (tests/ui/test_display.h); under Wine,
  # where every process of a prefix shares one desktop, they take turns.
  set(display "")
  if("ui" IN_LIST ARG_LABELS)
    if(CMAKE_CROSSCOMPILING)
      set(display RESOURCE_LOCK display)
    else()
      set(display RESOURCE_GROUPS display:1)
    endif()
  endif()
  if(TAVREL_TEST_PER_EXECUTABLE)
    # All the executable's cases in one process: under Wine most of a case's
    # time went to starting Wine and Qt for it. Each case writes a line as it
    # ends: one that hangs (Wine's, now and then) is stopped after 90 s
    # without a line (cmake/wine-run.sh).
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 1200 ${display}
      ENVIRONMENT "${ARG_ENVIRONMENT};TAVREL_STALL_SECONDS=90")
    return()
  endif()
  set(environment "")
  if(ARG_ENVIRONMENT)
    set(environment ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  include(GoogleTest)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 300 ${display} ${environment})
endfunction()
