# The store model: plans, prices, the pay request, coupon checks, the store's errors, and the platform
# store's products and pending transactions. Its pages and purchase dialogs are the UI's (ui/store/).
target_sources(App PRIVATE
  store/iap/pending_transactions.cpp
  store/iap/store_products.cpp
  store/plan.cpp
  store/plan_card_values.cpp
  store/prices.cpp
  store/store_model.cpp
  store/store_errors.cpp
)
