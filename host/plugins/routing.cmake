target_sources(MirrowHost PRIVATE
  plugins/deep_links_plugin.cpp
  plugins/url_launcher_plugin.cpp
)
