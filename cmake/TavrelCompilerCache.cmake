# The compiler cache, where the machine has it. The test command builds the
# same sources in several builds and again on every run; ccache answers a
# compilation it has seen from its cache. Its folder is outside the checkout,
# so a machine keeps it between runs and clones: paths under the source and
# build folders are hashed relative to the build folder, and the working
# folder is left out of the hash, so another clone of the project hits too.
# TAVREL_CCACHE=OFF compiles without it.
include_guard(GLOBAL)

option(TAVREL_CCACHE "Compile through ccache when it is installed" ON)
if(TAVREL_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(TAVREL_CCACHE_PROGRAM ccache)
  if(TAVREL_CCACHE_PROGRAM)
    if(DEFINED ENV{CCACHE_DIR})
      set(ccache_dir "$ENV{CCACHE_DIR}")
    else()
      set(ccache_dir "$ENV{HOME}/.cache/vesk-tavrel/ccache")
    endif()
    # Six builds of the project with their debug information fit in a few
    # gigabytes, compressed.
    set(launcher ${CMAKE_COMMAND} -E env
      "CCACHE_DIR=${ccache_dir}" "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}" CCACHE_NOHASHDIR=1
      CCACHE_MAXSIZE=8G "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
      ${TAVREL_CCACHE_PROGRAM})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
    set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  endif()
endif()
