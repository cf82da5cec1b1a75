# The store's records and price texts, and its model against the fake service.
mirrow_test(store_tests LABEL unit
  SOURCES store/store_records_test.cpp store/prices_test.cpp store/payment_test.cpp store/plan_card_values_test.cpp
    store/coupon_texts_test.cpp
  LIBS test-support)

mirrow_test(store_integration_tests LABEL integration
  SOURCES store/store_model_test.cpp store/store_page_state_test.cpp store/store_purchases_test.cpp
  LIBS test-support fake-service-lib)

mirrow_test(payment_pages_ui_tests LABEL ui
  SOURCES store/payment_pages_ui_test.cpp store/store_page_ui_test.cpp
  LIBS test-support fake-service-lib)
target_compile_definitions(payment_pages_ui_tests PRIVATE MIRROW_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")

mirrow_test(coupon_center_ui_tests LABEL ui
  SOURCES store/coupon_center_ui_test.cpp
  LIBS test-support fake-service-lib)
target_compile_definitions(coupon_center_ui_tests PRIVATE MIRROW_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
