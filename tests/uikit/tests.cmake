# The UI kit: skins, theme and assets, the shared widgets, the dialogs and the page frame, driven offscreen.
mirrow_test(uikit_tests LABEL ui
  SOURCES uikit/skin_test.cpp uikit/assets_test.cpp uikit/app_dialog_test.cpp uikit/confirm_overlay_test.cpp
          uikit/page_frame_test.cpp uikit/widgets_test.cpp
  LIBS test-support)
target_compile_definitions(uikit_tests PRIVATE MIRROW_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
