# The store's sources join here as they land.
target_sources(App PRIVATE
  store/payment/checkout_reply.cpp
  store/payment/payment_method_sheet.cpp
  store/payment/payment_pending_page.cpp
  store/payment/payment_status_page.cpp
  store/payment/pending_payment.cpp
  store/plan.cpp
  store/coupons/coupon_cards.cpp
  store/coupons/coupon_center_page.cpp
  store/coupons/coupon_texts.cpp
  store/coupons/gift_code_preview_page.cpp
  store/coupons/store_credit_poster.cpp
  store/coupons/store_credit_redeem_card.cpp
  store/shop/coupon_entry.cpp
  store/shop/plan_card.cpp
  store/shop/plan_list.cpp
  store/shop/store_page.cpp
  store/shop/store_page_state.cpp
  store/plan_card_values.cpp
  store/prices.cpp
  store/store_model.cpp
  store/store_credit_redemption.cpp
  store/store_errors.cpp
)
