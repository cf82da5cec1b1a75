# The store's pages over the store model (store/): the store page with the platform-store purchase panel,
# the payment pages, the plan upgrade, the coupon center and gift card preview; platform-store purchases
# with their dialogs, and the model's services as the running app has them.
target_sources(App PRIVATE
  ui/store/store_model_services.cpp
  ui/store/store_purchases.cpp
  ui/store/payment/checkout_reply.cpp
  ui/store/payment/payment_method_sheet.cpp
  ui/store/payment/payment_pending_page.cpp
  ui/store/payment/payment_status_page.cpp
  ui/store/payment/pending_payment.cpp
  ui/store/coupons/coupon_cards.cpp
  ui/store/coupons/coupon_center_page.cpp
  ui/store/coupons/coupon_texts.cpp
  ui/store/coupons/store_credit_poster.cpp
  ui/store/coupons/store_credit_redeem_card.cpp
  ui/store/coupons/store_credit_redemption.cpp
  ui/store/shop/coupon_entry.cpp
  ui/store/shop/plan_card.cpp
  ui/store/shop/plan_list.cpp
  ui/store/shop/store_page.cpp
  ui/store/shop/store_page_state.cpp
  ui/store/shop/store_purchase_panel.cpp
  ui/store/upgrade/plan_upgrade_page.cpp
  ui/store/upgrade/plan_upgrade_state.cpp
  ui/store/upgrade/upgrade_entries.cpp
  ui/store/upgrade/upgrade_rules.cpp
)
