# The Debian package, built by CPack: the shops, paintshop_sim with its
# runtime in a directory of its own, paintshop_lab, their manual pages, and
# under share/doc the README with its pictures, the copyright and the
# changelog, as Debian has them:
#   cmake --workflow --preset package
install(FILES ${PROJECT_SOURCE_DIR}/README.md
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/
    DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
    RENAME ${PROJECT_NAME})
# Debian keeps a changelog compressed, without a time stamp; a package
# without a Debian revision is native and calls it changelog.gz.
set(changelog ${PROJECT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog}
    COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/packaging/changelog
            > ${changelog}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog)
add_custom_target(paintshop_changelog ALL DEPENDS ${changelog})
install(FILES ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PACKAGE_CONTACT "The paintshop developers <paintshop@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "four paint shops that teach thread synchronisation")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Four small console programs that each simulate a paint shop with POSIX
threads: parts arrive, wait for one of two workers and dry in a dryer of
few places, every part a thread and every station a mutex with a condition
variable, each program narrating every event. The four are four policies
for one shop: workers by the part's parity, by a random choice, in the
order of waiting, and whoever takes the lock first, endlessly.
.
paintshop_sim runs any of them, or another threaded program, in simulated
time, its threads one at a time in an order chosen by a seed and
replayable, and reports a deadlock instead of hanging. paintshop_lab shows
a run as a timeline (SVG), a trace for the Perfetto UI or a table, and
compares the four policies over many runs.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
include(CPack)
