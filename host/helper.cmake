# The privileged helper: its protocol, the connection stand-in, installation, version check and the client.
find_package(Qt6 REQUIRED COMPONENTS DBus)

# The helper build this host expects; the bundled helper (the fake in tests and the demo) reports the same.
set(MIRROW_HELPER_VERSION "1.2.0" CACHE STRING "Version of the helper the host expects")
set(MIRROW_HELPER_BUILD "12" CACHE STRING "Build of the helper the host expects")

# The bundle information file beside the executable's folder, and the script that installs the helper
# as a systemd service (run through pkexec; it keeps its executable mode).
configure_file(helper/Info.json.in ${MIRROW_BUNDLE_DIR}/Contents/Info.json @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/install-helper-service.sh
  ${MIRROW_BUNDLE_DIR}/Contents/Resources/install-helper-service.sh COPYONLY)
# The unit and drop-in templates the script fills in, beside it as in the source tree.
foreach(unit helper.socket.in helper.service.in client.socket.conf.in client.service.conf.in)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/systemd/${unit} ${MIRROW_BUNDLE_DIR}/Contents/Resources/systemd/${unit}
    COPYONLY)
endforeach()

# The wire form and the method table, shared with the fake helper in tools/.
add_library(MirrowHelperWire STATIC platform/xpc_frame.cpp helper/zpq_helper_methods.cpp)
target_include_directories(MirrowHelperWire PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(MirrowHelperWire PUBLIC Qt6::Core)
mirrow_warnings(MirrowHelperWire)
mirrow_pch(MirrowHelperWire)

target_sources(MirrowHost PRIVATE
  platform/xpc_queue.cpp
  platform/xpc_link.cpp
  platform/unix_stream_socket.cpp
  platform/xpc_connection.cpp
  platform/helper_installer.cpp
  platform/user_notification.cpp
  helper/zpq_helper_proxy.cpp
  helper/xpc_error.cpp
  helper/helper_build.cpp
  helper/helper_clock.cpp
  helper/helper_settings.cpp
  helper/zpq_xpc.cpp
  helper/helper_client.cpp
  helper/helper_notice.cpp
  helper/main_thread.cpp
  helper/helper_readiness.cpp
)
target_link_libraries(MirrowHost PUBLIC MirrowHelperWire Qt6::DBus Qt6::Concurrent)
