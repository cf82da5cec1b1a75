# The register page: its state and countdown without widgets.
mirrow_test(register_page_tests LABEL unit
  SOURCES signup_pages/register_page_state_test.cpp
  LIBS test-support)
