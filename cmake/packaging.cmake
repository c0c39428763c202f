# The packages, made by CPack from the install rules of the build tree they
# run in (so whatever is installed is packaged, and nothing else):
#   cpack                                   Windows tree: vorn-<version>-win64.zip
#                                           elsewhere:    vorn_<version>_<arch>.deb
#   cpack --config CPackSourceConfig.cmake  the source tree: vorn-<version>.tar.gz
# The programs are stripped in the packages.

set(VORN_PACKAGE_MAINTAINER "the vorn developers <vorn@example.org>" CACHE STRING
    "Maintainer field of the Debian package, and author of its changelog entry")

set(CPACK_PACKAGE_NAME vorn)
set(CPACK_PACKAGE_VENDOR "the vorn developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "take apart and put back the vertex data of binary shape files")
# Lines of at most 80 characters: the Debian package shows them as they are.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "vorn is for people who edit the geometry of binary 3D model files (.sh\n"
       "shape files) by hand. vorn e finds every vertex block of a shape file,\n"
       "prints an annotated hexadecimal dump of its command streams and writes\n"
       "the vertices, edges and faces of each block as text files; once the\n"
       "vertex files are edited, vorn b writes the coordinates back, changing no\n"
       "other byte.\n"
       "vorn-mesh draws the blocks as a page, and exchanges them with 3D tools as\n"
       "Wavefront OBJ files.")
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_THREADS 0)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  # One folder, vorn-<version>-win64, holding everything (the flat install).
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_PACKAGE_FILE_NAME vorn-${PROJECT_VERSION}-win64)
  else()
    set(CPACK_PACKAGE_FILE_NAME vorn-${PROJECT_VERSION}-win32)
  endif()
else()
  set(CPACK_GENERATOR DEB)  # installs under /usr, the generator's default prefix
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VORN_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

  # A native package carries its changelog as changelog.gz: one entry, this
  # release. Its date line wants the weekday (Sakamoto's method).
  if(NOT VORN_RELEASE_DATE MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "VORN_RELEASE_DATE ${VORN_RELEASE_DATE}: not YYYY-MM-DD")
  endif()
  math(EXPR year "${CMAKE_MATCH_1}")
  math(EXPR month "1${CMAKE_MATCH_2} - 100")
  math(EXPR day "1${CMAKE_MATCH_3} - 100")
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR index "${month} - 1")
  list(GET offsets ${index} offset)
  set(y ${year})
  if(month LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
  set(weekdays Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET weekdays ${weekday} weekday_name)
  list(GET months ${index} month_name)
  set(changelog ${PROJECT_BINARY_DIR}/doc/changelog)
  file(WRITE ${changelog}.tmp
       "vorn (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
       "  * Release ${PROJECT_VERSION}: see /usr/share/doc/vorn/README.md.\n\n"
       " -- ${VORN_PACKAGE_MAINTAINER}  ${weekday_name}, ${day} ${month_name} ${year} 00:00:00 +0000\n")
  configure_file(${changelog}.tmp ${changelog} COPYONLY)
  find_program(VORN_GZIP gzip)
  if(VORN_GZIP AND (NOT EXISTS ${changelog}.gz OR ${changelog} IS_NEWER_THAN ${changelog}.gz))
    execute_process(COMMAND ${VORN_GZIP} -9nc ${changelog} OUTPUT_FILE ${changelog}.gz)
  endif()
  if(VORN_GZIP)
    install(FILES ${changelog}.gz DESTINATION ${VORN_INSTALL_DOCDIR})
  endif()
endif()

# The source tarball: the tree without build trees, work directories, editor
# files and version control.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME vorn-${PROJECT_VERSION})
string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" source_dir "${PROJECT_SOURCE_DIR}")
set(CPACK_SOURCE_IGNORE_FILES
    "^${source_dir}/\\.git(/|$)"
    "^${source_dir}/build[^/]*/"
    "^${source_dir}/dist/"
    "/tmp_[^/]*/"
    "/node_modules/"
    "\\.swp$")

include(CPack)
