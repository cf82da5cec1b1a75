# The user record, the user model and the session's lifecycle against the fake service.
mirrow_test(session_tests LABEL unit
  SOURCES session/user_record_test.cpp session/user_model_test.cpp session/session_wiring_test.cpp
          session/invalid_session_part_test.cpp
  LIBS test-support fake-service-lib)

mirrow_test(session_integration_tests LABEL integration
  SOURCES session/session_lifecycle_test.cpp
  LIBS test-support fake-service-lib)

mirrow_test(session_ui_tests LABEL ui
  SOURCES session/invalid_session_test.cpp session/root_session_test.cpp
  LIBS test-support fake-service-lib)
