# GoogleTest: the system package on Linux; for the mingw cross build it is
# compiled from Debian's sources so that the test executables run under Wine.
include_guard(GLOBAL)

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
  if(CMAKE_CROSSCOMPILING)
    target_link_options(${name} PRIVATE -static)
  endif()
  # Windows on one display share its pointer and focus: one at a time.
  set(lock "")
  if("ui" IN_LIST ARG_LABELS)
    set(lock RESOURCE_LOCK display)
  endif()
  set(environment "")
  if(ARG_ENVIRONMENT)
    set(environment ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  # Under Wine a test process now and then hangs at its exit: it is stopped
  # sooner there (the longest case takes seconds).
  set(timeout 300)
  if(CMAKE_CROSSCOMPILING)
    set(timeout 90)
  endif()
  include(GoogleTest)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${timeout} ${lock} ${environment})
endfunction()
