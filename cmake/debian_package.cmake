# Run by CPack once the package's files are staged: what belongs to the
# Debian package alone, and not to an install of the files themselves.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
# The overrides of lintian's checks, with their reasons (doc/lintian-overrides).
set(overrides
    "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/share/lintian/overrides")
file(MAKE_DIRECTORY "${overrides}")
file(COPY_FILE "${CMAKE_CURRENT_LIST_DIR}/../doc/lintian-overrides"
     "${overrides}/topicvet")
