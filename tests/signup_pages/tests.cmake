# The sign-up screens: the phone-number helpers, and the pages driven offscreen through the real router and
# UserModel against the fake service.
mirrow_test(signup_pages_tests LABEL unit
  SOURCES signup_pages/phone_helpers_test.cpp
  LIBS test-support)
