target_sources(App PRIVATE
  api/api_client.cpp
)
