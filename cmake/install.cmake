# Where `cmake --install` puts Trelin (the executable, its menu and autostart
# entries, icon, manual page and licence) and how CPack turns the same rules
# into a Debian package. Included at the end of the top-level CMakeLists.txt,
# after the program's folder has defined the `trelin` target, if it has.
include(GNUInstallDirs)

set(TRELIN_DATA_DIR ${PROJECT_SOURCE_DIR}/data)

if(TARGET trelin)
  install(TARGETS trelin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The menu entry names the installed executable by its full path: KWin lists
# other programs' windows to a program only through an entry whose Exec= is
# that program's own path (/proc/PID/exe) and whose X-KDE-Wayland-Interfaces
# names the window list. The path is worked out when the install runs, with the
# prefix it runs with (`cmake --install --prefix`, the package's /usr), not
# the one the tree was configured with.
install(CODE "
  set(trelin_bindir \"${CMAKE_INSTALL_BINDIR}\")
  if(NOT IS_ABSOLUTE \"\${trelin_bindir}\")
    set(trelin_bindir \"\${CMAKE_INSTALL_PREFIX}/\${trelin_bindir}\")
  endif()
  file(READ \"${TRELIN_DATA_DIR}/trelin.desktop\" trelin_entry)
  string(REPLACE \"\nExec=trelin\n\" \"\nExec=\${trelin_bindir}/trelin\n\" trelin_entry \"\${trelin_entry}\")
  file(WRITE \"${PROJECT_BINARY_DIR}/menu-entry/trelin.desktop\" \"\${trelin_entry}\")
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\" TYPE FILE
       FILES \"${PROJECT_BINARY_DIR}/menu-entry/trelin.desktop\")
")
install(FILES ${TRELIN_DATA_DIR}/trelin.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The autostart example goes to the system configuration folder, which for a
# /usr prefix is /etc rather than /usr/etc. The folder is worked out when the
# install runs, not when the tree is configured, so that `cmake --install
# --prefix` and the package's staging install both put it where that prefix
# means, the way GNUInstallDirs does for the configured prefix.
set(TRELIN_AUTOSTART ${TRELIN_DATA_DIR}/trelin-autostart.desktop)
install(CODE "
  set(trelin_sysconf \"${CMAKE_INSTALL_SYSCONFDIR}\")
  if(NOT IS_ABSOLUTE \"\${trelin_sysconf}\")
    if(CMAKE_INSTALL_PREFIX MATCHES \"^/(usr/?)?$\")
      set(trelin_sysconf \"/\${trelin_sysconf}\")
    elseif(CMAKE_INSTALL_PREFIX MATCHES \"^/opt/(.+)$\")
      set(trelin_sysconf \"/\${trelin_sysconf}/opt/\${CMAKE_MATCH_1}\")
    else()
      set(trelin_sysconf \"\${CMAKE_INSTALL_PREFIX}/\${trelin_sysconf}\")
    endif()
  endif()
  file(INSTALL DESTINATION \"\${trelin_sysconf}/xdg/autostart\" TYPE FILE
       RENAME trelin.desktop FILES \"${TRELIN_AUTOSTART}\")
")

# The manual page, compressed as Debian and man-db expect when gzip is there.
find_program(TRELIN_GZIP gzip)
set(TRELIN_MAN_SOURCE ${TRELIN_DATA_DIR}/trelin.1)
if(TRELIN_GZIP)
  set(TRELIN_MAN_PAGE ${PROJECT_BINARY_DIR}/man/trelin.1.gz)
  add_custom_command(
    OUTPUT ${TRELIN_MAN_PAGE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -E copy ${TRELIN_MAN_SOURCE} ${PROJECT_BINARY_DIR}/man/trelin.1
    # -n leaves the name and time out of the header, so the package is reproducible.
    COMMAND ${TRELIN_GZIP} -9 -n -f ${PROJECT_BINARY_DIR}/man/trelin.1
    DEPENDS ${TRELIN_MAN_SOURCE}
    COMMENT "Compressing the manual page"
    VERBATIM)
  add_custom_target(trelin_man_page ALL DEPENDS ${TRELIN_MAN_PAGE})
else()
  set(TRELIN_MAN_PAGE ${TRELIN_MAN_SOURCE})
endif()
install(FILES ${TRELIN_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# What a Debian package carries in its documentation folder: the copyright in
# the machine-readable format and the package's changelog, compressed.
install(FILES ${TRELIN_DATA_DIR}/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(TRELIN_GZIP)
  set(TRELIN_CHANGELOG ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz)
  add_custom_command(
    OUTPUT ${TRELIN_CHANGELOG}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/debian
    COMMAND ${CMAKE_COMMAND} -E copy ${TRELIN_DATA_DIR}/debian/changelog ${PROJECT_BINARY_DIR}/debian/changelog.Debian
    COMMAND ${TRELIN_GZIP} -9 -n -f ${PROJECT_BINARY_DIR}/debian/changelog.Debian
    DEPENDS ${TRELIN_DATA_DIR}/debian/changelog
    COMMENT "Compressing the package's changelog"
    VERBATIM)
  add_custom_target(trelin_changelog ALL DEPENDS ${TRELIN_CHANGELOG})
  install(FILES ${TRELIN_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# The Debian package. Staging uses DESTDIR with the /usr prefix, so that the
# autostart entry lands in /etc/xdg/autostart inside the package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME trelin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the Trelin developers")
set(CPACK_PACKAGE_CONTACT "Trelin developers <trelin@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "floating window listing the windows of the current application")
# Lines of the long description stay under 80 columns, as Debian wants.
set(CPACK_PACKAGE_DESCRIPTION
    "Trelin keeps one narrow window floating above all others that shows the\n\
application you are working in: its icon and executable name, and one button\n\
per window of that application, sorted by title, with the front window's\n\
button pressed. A click brings that window to the front. The window expands\n\
while the pointer is over it and collapses to its header row when it leaves.\n\
It serves X11 sessions with an EWMH window manager (openbox, xfwm4, fluxbox,\n\
icewm, i3, ...) and Wayland compositors that offer the wlr foreign-toplevel\n\
and layer-shell protocols (sway, labwc, Wayfire, river, Hyprland, niri,\n\
phoc). GNOME and KDE Plasma on Wayland offer neither.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_NAME trelin)
# The Debian revision: the package is 0.1.0-1, the version the changelog's
# first entry names.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Trelin developers <trelin@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the executable links (xcb, pango, cairo, ...) become Depends.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# librsvg is loaded when the first SVG icon is drawn, so it is not linked and
# the scan above does not see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "librsvg2-2")
# What lives under /etc is the administrator's to edit: dpkg keeps their
# changes on upgrade only for files listed as conffiles.
file(WRITE ${PROJECT_BINARY_DIR}/debian/conffiles "/etc/xdg/autostart/trelin.desktop\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/conffiles)
include(CPack)
