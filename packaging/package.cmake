# `make deb`: cantolux_<version>_<arch>.deb of what `make install` puts under
# /usr. Depends comes from the shared libraries the programs link
# (dpkg-shlibdeps); a font that covers Chinese, Japanese and Korean is
# recommended, as lyrics come in every script.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME cantolux)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "The Cantolux team <team@cantolux.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MP3 player that shows and times lyrics in step with the music")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Cantolux plays MP3 files and shows each song's lyrics line by line as they\n"
  "are sung. The lyric sheet lives inside the MP3 file, so the lyrics travel\n"
  "with the song. Its editor times a sheet while the song plays, to the\n"
  "hundredth of a second, and saves it into the file; cantolux-lyrics embeds,\n"
  "exports and shifts lyrics from the command line.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://cantolux.example/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The speech model and the pronunciation rules are data, which the library
# scan cannot see: the automatic timing needs them (the editor and the
# tool's align command). The libraries loaded only when they are needed
# (the speech engines when a song is timed, SDL on machines without a sound
# server, libcurl when an online lyrics command is first used) are not
# linked, so the scan cannot see them either; libcurl verifies the server
# against the system's certificates.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "pocketsphinx-en-us, espeak-ng-data, libpocketsphinx3, libespeak-ng1, libsdl2-2.0-0, libcurl4, ca-certificates")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
include(CPack)
