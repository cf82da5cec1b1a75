# The poster pages' text editor and actions card, driven offscreen; the e-mail goes to the fake service.
mirrow_test(poster_actions_ui_tests LABEL ui
  SOURCES poster_actions/poster_text_editor_ui_test.cpp poster_actions/poster_share_actions_ui_test.cpp
  LIBS test-support fake-service-lib)
