# The interface: the crash screen and the UI kit (skins, theme, assets, shared widgets and dialogs) that
# every screen is built from.
# Qt's SVG image plug-in draws the pictures; it is loaded at the first picture drawn, not with the app.
find_package(Qt6 6.4 REQUIRED COMPONENTS Svg)

target_sources(App PRIVATE
  ui/notifications/permission_dialog.cpp
  ui/help/contact_page.cpp
  ui/locale/country_page.cpp
  ui/help/faq_page.cpp
  ui/locale/languages_page.cpp
  ui/tour/product_tour.cpp
  ui/tour/tour_presence.cpp
  ui/tour/tour_contents.cpp
  ui/shell/error_screen.cpp
  ui/shell/shell_dependencies.cpp
  ui/shell/tree_navigation.cpp
  ui/shell/screen_disposal.cpp
  ui/shell/skin/assets.cpp
  ui/shell/skin/button_styles.cpp
  ui/shell/skin/glyph_outlines.cpp
  ui/shell/skin/icon_font.cpp
  ui/shell/skin/menu_icon_glyphs.cpp
  ui/shell/skin/page_background.cpp
  ui/shell/skin/picture_cache.cpp
  ui/shell/skin/skin.cpp
  ui/shell/skin/theme.cpp
  ui/shell/widgets/async_button.cpp
  ui/shell/widgets/badges.cpp
  ui/shell/widgets/checkbox_row.cpp
  ui/shell/widgets/focus_ring.cpp
  ui/shell/widgets/icon_engine.cpp
  ui/shell/widgets/icon_view.cpp
  ui/shell/widgets/html_content_view.cpp
  ui/shell/widgets/html_content_view_style.cpp
  ui/shell/widgets/html_fragment_rewrite.cpp
  ui/shell/widgets/kit_helpers.cpp
  ui/shell/widgets/menu_rows.cpp
  ui/shell/widgets/message_bar.cpp
  ui/shell/widgets/notice_marquee.cpp
  ui/shell/widgets/page_frame.cpp
  ui/shell/widgets/progress_spinner.cpp
  ui/shell/widgets/qr_code_view.cpp
  ui/shell/widgets/pooled_rows_view.cpp
  ui/shell/widgets/text_lines.cpp
  ui/shell/widgets/shaped_text.cpp
  ui/shell/widgets/scroll_hint_view.cpp
  ui/shell/widgets/small_views.cpp
  ui/shell/widgets/toggle_switch.cpp
  ui/shell/widgets/bottom_sheet.cpp
  ui/shell/widgets/tab_bar_wheel.cpp
  ui/shell/dialogs/app_dialog.cpp
  ui/shell/dialogs/app_dialog_presenter.cpp
  ui/shell/dialogs/clipboard.cpp
  ui/shell/dialogs/confirm_dialog.cpp
  ui/shell/dialogs/dialog_icons.cpp
  ui/shell/dialogs/dialog_layer.cpp
  ui/shell/dialogs/link_not_opened.cpp
  ui/shell/dialogs/kit_vpn_presenter.cpp
  ui/shell/dialogs/loading_overlay.cpp
  ui/shell/dialogs/upgrade_prompt.cpp
  ui/shell/update_download_dialog.cpp
  ui/shell/account_deletion_dialogs.cpp
  assets/images.qrc
)
include(ui/about/sources.cmake)
include(ui/network_checks/sources.cmake)
include(ui/backup_domain/sources.cmake)
