# The store's sources join here as they land.
target_sources(App PRIVATE
  store/store_credit_redemption.cpp
  store/store_errors.cpp
)
