# The UI kit: skins, theme and assets, the shared widgets, the dialogs and the page frame, driven offscreen.
mirrow_test(uikit_tests LABEL ui
  SOURCES uikit/skin_test.cpp uikit/assets_test.cpp uikit/picture_cache_test.cpp uikit/app_dialog_test.cpp
          uikit/confirm_overlay_test.cpp uikit/page_frame_test.cpp uikit/widgets_test.cpp uikit/shell_pages_test.cpp
          uikit/feature_dialogs_test.cpp uikit/glyph_outlines_test.cpp uikit/icon_engine_test.cpp uikit/html_content_view_test.cpp
          uikit/html_content_style_test.cpp uikit/plain_tooltips_test.cpp uikit/pooled_rows_view_test.cpp
          uikit/combo_box_test.cpp uikit/shaped_text_test.cpp
  LIBS test-support fake-service-lib)
