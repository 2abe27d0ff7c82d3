# The cross build for Windows runs its tests under Wine: they load Qt's
# libraries from Qt's own folder, and those load the compiler's run-time
# libraries. Wine finds them through WINEPATH, which a script in the build
# folder sets before it hands over to cmake/wine-run.sh. Qt, loaded from its
# own folder, finds its plugins and QML modules there too.
include_guard(GLOBAL)

function(tavrel_wine_finds_qt)
  get_filename_component(qt_bin "${Qt6_DIR}/../../../bin" ABSOLUTE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
    OUTPUT_VARIABLE libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libwinpthread-1.dll
    OUTPUT_VARIABLE winpthread OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(windows_paths "")
  foreach(dir "${qt_bin}" "${libstdcxx}" "${winpthread}")
    if(NOT IS_ABSOLUTE "${dir}")
      continue()  # the compiler knows no such library: linked statically
    endif()
    if(NOT IS_DIRECTORY "${dir}")
      get_filename_component(dir "${dir}" DIRECTORY)
    endif()
    get_filename_component(dir "${dir}" REALPATH)
    string(REPLACE "/" "\\" windows_dir "${dir}")
    string(APPEND windows_paths "Z:${windows_dir};")
  endforeach()
  list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 wine_run)
  set(script "${CMAKE_BINARY_DIR}/wine-run-qt.sh")
  file(WRITE "${script}" "#!/usr/bin/env bash\n"
    "# Made by CMake: the Windows build's tests under Wine, with Qt's libraries found.\n"
    "export WINEPATH='${windows_paths}'\n"
    "exec bash '${wine_run}' \"$@\"\n")
  file(CHMOD "${script}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${script}" PARENT_SCOPE)
endfunction()
