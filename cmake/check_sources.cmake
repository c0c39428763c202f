# cmake -DROOT=<tree> -P check_sources.cmake
cmake_minimum_required(VERSION 3.25)
#
# Fails when a C++ source file under ROOT's src/, tests/, bench/ or fuzz/ is
# named by no CMakeLists.txt there: the sources are listed by hand, and a file
# that no list names is never compiled, a test file never run. A name counts
# as listed where a CMakeLists.txt writes it as a path from its own folder or
# from ${PROJECT_SOURCE_DIR} (comments left out). The small trees under
# tests/layers/ and tests/sources/ are the checks' own inputs, not sources.
if(NOT DEFINED ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<tree> -P check_sources.cmake")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)
set(folders src tests bench fuzz)

set(listed)
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE lists ${ROOT}/${folder}/CMakeLists.txt)
  foreach(cmakelists IN LISTS lists)
    get_filename_component(dir ${cmakelists} DIRECTORY)
    file(READ ${cmakelists} text)
    string(REGEX REPLACE "#[^\n]*" "" text "${text}")
    string(REPLACE "\${PROJECT_SOURCE_DIR}" "${ROOT}" text "${text}")
    string(REPLACE "\${CMAKE_CURRENT_SOURCE_DIR}" "${dir}" text "${text}")
    string(REGEX MATCHALL "[A-Za-z0-9_./+-]+\\.cpp" names "${text}")
    foreach(name IN LISTS names)
      get_filename_component(path ${name} ABSOLUTE BASE_DIR ${dir})
      list(APPEND listed ${path})
    endforeach()
  endforeach()
endforeach()

set(faults)
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/${folder}/*.cpp)
  list(SORT sources)
  foreach(source IN LISTS sources)
    if(source MATCHES "^tests/(layers|sources)/")
      continue()
    endif()
    if(NOT ${ROOT}/${source} IN_LIST listed)
      list(APPEND faults ${source})
    endif()
  endforeach()
endforeach()

if(faults)
  string(REPLACE ";" "\n  " text "${faults}")
  message(FATAL_ERROR "Source files in no build list (add each to the list of its folder's CMakeLists.txt):\n  ${text}")
endif()
message(STATUS "every source file is in a build list")
