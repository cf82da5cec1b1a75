# The store's sources join here as they land.
target_sources(App PRIVATE
  store/iap/pending_transactions.cpp
  store/iap/store_products.cpp
  store/iap/store_purchases.cpp
  store/payment/checkout_reply.cpp
  store/payment/payment_method_sheet.cpp
  store/payment/payment_pending_page.cpp
  store/payment/payment_status_page.cpp
  store/payment/pending_payment.cpp
  store/plan.cpp
  store/shop/coupon_entry.cpp
  store/shop/plan_card.cpp
  store/shop/plan_list.cpp
  store/shop/store_page.cpp
  store/shop/store_page_state.cpp
  store/shop/store_purchase_panel.cpp
  store/plan_card_values.cpp
  store/prices.cpp
  store/store_model.cpp
  store/store_credit_redemption.cpp
  store/store_errors.cpp
  store/upgrade/plan_upgrade_page.cpp
  store/upgrade/plan_upgrade_state.cpp
  store/upgrade/upgrade_entries.cpp
  store/upgrade/upgrade_rules.cpp
)
