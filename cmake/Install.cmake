# What `cmake --install` lays out under the prefix (/usr for the Debian package, scripts/package.sh):
#   lib/mirrowvpn/Contents/...            the bundle as the build lays it out, less every stand-in
#   bin/mirrowvpn                         a link to the bundle's entry (the program finds its bundle through it)
#   share/applications, icons, metainfo   the desktop entry, the hicolor icons and the AppStream file
#   share/polkit-1/actions                the helper install's polkit action, naming the installed script
#   lib/systemd/system                    the helper's socket and service units, running the bundle's helper
#   share/doc/mirrowvpn/copyright
# Two components: "product" (the above) and "demo" (the stand-ins, installed by tools/ into lib/mirrowvpn-demo,
# with the mirrowvpn-demo launcher), so the product's installation never carries a stand-in.
include(GNUInstallDirs)

set(MIRROW_INSTALL_CONTENTS ${MIRROW_INSTALL_BUNDLE_DIR}/Contents)
# Shared libraries are loaded, never run: readable by all, executable by none.
set(MIRROW_LIBRARY_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

install(TARGETS MirrowVPN MirrowVPNHost RUNTIME DESTINATION ${MIRROW_INSTALL_CONTENTS}/MacOS COMPONENT product)
foreach(library AppBundle MirrowPhoneNumbers MirrowKeychain)
  # The secret-service module exists only where QtKeychain was found.
  if(NOT TARGET ${library})
    continue()
  endif()
  install(TARGETS ${library} LIBRARY DESTINATION ${MIRROW_INSTALL_CONTENTS}/MacOS
    PERMISSIONS ${MIRROW_LIBRARY_PERMISSIONS} COMPONENT product)
endforeach()
# The core library is supplied with the real product: the frameworks folder is where it goes.
install(DIRECTORY DESTINATION ${MIRROW_INSTALL_CONTENTS}/Frameworks COMPONENT product)
install(FILES ${MIRROW_BUNDLE_DIR}/Contents/Info.json DESTINATION ${MIRROW_INSTALL_CONTENTS} COMPONENT product)
install(FILES ${MIRROW_BUNDLE_DIR}/Contents/Resources/deployment.ini DESTINATION ${MIRROW_INSTALL_CONTENTS}/Resources
  COMPONENT product)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/packaging/install-helper-service.sh
  DESTINATION ${MIRROW_INSTALL_CONTENTS}/Resources COMPONENT product)
set(mirrow_unit_templates helper.socket.in helper.service.in client.socket.conf.in client.service.conf.in)
list(TRANSFORM mirrow_unit_templates PREPEND ${PROJECT_SOURCE_DIR}/packaging/systemd/)
install(FILES ${mirrow_unit_templates} DESTINATION ${MIRROW_INSTALL_CONTENTS}/Resources/systemd COMPONENT product)

# The helper's units, filled in as install-helper-service.sh fills them for the installation's own helper,
# which they run where it lies: the script finds them identical and writes only the drop-ins that name the
# user the helper serves. They go where systemd looks for a package's units.
function(mirrow_helper_units)
  set(NAME com.brindwell.app.helper)
  set(SOCKET /run/${NAME}/${NAME}.sock)
  set(UNIT_DIR /etc/systemd/system)
  set(PROGRAM ${CMAKE_INSTALL_PREFIX}/${MIRROW_INSTALL_CONTENTS}/Library/LaunchServices/${NAME})
  foreach(unit socket service)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/systemd/helper.${unit}.in
      ${CMAKE_BINARY_DIR}/packaging/systemd/${NAME}.${unit} @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/packaging/systemd/${NAME}.${unit} DESTINATION lib/systemd/system
      COMPONENT product)
  endforeach()
endfunction()
mirrow_helper_units()

# bin/mirrowvpn: a relative link, so the staged tree works wherever it is unpacked. The entry resolves it to
# its own place and finds the bundle there.
install(CODE "
  set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/mirrowvpn\")
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(REMOVE \"\${link}\")
  file(CREATE_LINK \"../${MIRROW_INSTALL_CONTENTS}/MacOS/MirrowVPN\" \"\${link}\" SYMBOLIC)
  message(STATUS \"Installing: \${link}\")" COMPONENT product)

install(FILES ${PROJECT_SOURCE_DIR}/packaging/mirrowvpn.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
  COMPONENT product)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/packaging/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons
  COMPONENT product)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/com.brindwell.mirrowvpn.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT product)

# The polkit action names the installed script by its full path, under whatever prefix this is.
file(READ ${PROJECT_SOURCE_DIR}/packaging/com.brindwell.app.helper.install.policy mirrow_policy)
string(REPLACE "/usr/lib/mirrowvpn/" "${CMAKE_INSTALL_PREFIX}/${MIRROW_INSTALL_BUNDLE_DIR}/" mirrow_policy "${mirrow_policy}")
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/packaging/com.brindwell.app.helper.install.policy CONTENT "${mirrow_policy}")
install(FILES ${CMAKE_BINARY_DIR}/packaging/com.brindwell.app.helper.install.policy
  DESTINATION ${CMAKE_INSTALL_DATADIR}/polkit-1/actions COMPONENT product)

install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/mirrowvpn COMPONENT product)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/mirrowvpn-demo
  COMPONENT demo)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/packaging/mirrowvpn-demo DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT demo)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/man/mirrowvpn.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT product)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/man/mirrowvpn-demo.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT demo)
