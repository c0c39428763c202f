# cmake -DROOT=<tree> -P check_filecalls.cmake
cmake_minimum_required(VERSION 3.25)
#
# Fails when a .cpp file under ROOT's src/ reaches the file system other than
# through platform/filecalls.h (vorn::sys): a POSIX file call written
# `::open(` and the like, or a std::filesystem call that looks at or changes
# files (`fs::rename(` and the like). The fuzz build sends the calls of
# filecalls.h to files in memory; a call past it would look for those files
# on the disk there. Left out, with their reasons:
#   platform/paths.cpp         its POSIX listings and entry types are replaced
#                              whole in the fuzz build
#   platform/process.cpp       descriptors 0-2 opened on the null device
#   platform/hooks.cpp         the tests' pause file, made only when asked
#   platform/console/sink.cpp  the console, standard output
# A write to descriptor 1 (`::write(1,`, the mapped-read guard's message) is
# the console too.
if(NOT DEFINED ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<tree> -P check_filecalls.cmake")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)
set(exempt platform/paths.cpp platform/process.cpp platform/hooks.cpp platform/console/sink.cpp)
set(posix "open|openat|close|read|write|pread|pwrite|lseek|ftruncate|fstat|stat|lstat|fstatat|faccessat|access|mkdir|mkdirat|rmdir|unlink|unlinkat|rename|renameat|link|linkat|symlink|flock|fcntl|fsync|fdatasync|syncfs|fchmod|chmod|fchown|chown|mmap|munmap|opendir|fdopendir|readdir|closedir|dirfd|syscall")
set(library "rename|create_hard_link|create_directory|create_directories|copy_file|remove|remove_all|status|symlink_status|permissions|equivalent|is_symlink|canonical|weakly_canonical|file_size|directory_iterator|recursive_directory_iterator|last_write_time|resize_file")

set(faults)
file(GLOB_RECURSE sources RELATIVE ${ROOT}/src ${ROOT}/src/*.cpp)
list(SORT sources)
foreach(source IN LISTS sources)
  if(source IN_LIST exempt)
    continue()
  endif()
  # One list item a line: the list's own separator and brackets taken out.
  file(READ ${ROOT}/src/${source} text)
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "[" "(" text "${text}")
  string(REPLACE "]" ")" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    string(REGEX REPLACE "//.*" "" code "${line}")
    string(REPLACE "::write(1," "" code "${code}")
    if(code MATCHES "(^|[^A-Za-z0-9_:])::(${posix})\\(" OR code MATCHES "(fs|std::filesystem)::(${library})[(<]")
      string(STRIP "${line}" shown)
      list(APPEND faults "src/${source}:${number}: ${shown}")
    endif()
  endforeach()
endforeach()

if(faults)
  string(REPLACE ";" "\n  " text "${faults}")
  message(FATAL_ERROR "File calls past platform/filecalls.h (call them as sys::name):\n  ${text}")
endif()
message(STATUS "every file call goes through platform/filecalls.h")
