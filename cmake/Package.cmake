# The Debian package: scripts/package.sh builds telvista_<version>_amd64.deb with CPack from
# what `cmake --install` installs, into /usr. Dependencies are computed from the binaries by
# dpkg-shlibdeps (our own libraries in lib/telvista are found there); the packages the
# programs need at run time without linking them are named here.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/org.telvista.Telvista.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME telvista)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Telvista developers <telvista-dev@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "live view and playback for networked DVR servers")
set(CPACK_PACKAGE_DESCRIPTION
  "A video wall of up to sixteen live pictures from networked digital video recorders and IP\n\
cameras, recording to dated files, and playback of the recordings side by side with clips,\n\
copies and MP4 export. The user interface is in Simplified Chinese.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  ${CMAKE_BINARY_DIR}/platform ${CMAKE_BINARY_DIR}/tkl_player)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-zenhei, qt6-translations-l10n, python3")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xvfb, xauth")
# camera-sim (trying a camera window without owning a camera) needs GStreamer's RTSP server;
# the live view and playback do not, so it is suggested, and camera-sim says what is missing.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-gi, gir1.2-gst-rtsp-server-1.0, \
gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-plugins-ugly")

# What Debian asks of every package: the copyright file and a compressed changelog.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
set(telvista_changelog_gz ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${telvista_changelog_gz}
  COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/packaging/changelog > ${telvista_changelog_gz}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog)
add_custom_target(telvista_changelog ALL DEPENDS ${telvista_changelog_gz})
install(FILES ${telvista_changelog_gz} DESTINATION ${CMAKE_INSTALL_DOCDIR})

include(CPack)
