# The plan and account cards (the home screen's plan status and check-in cards, the account page's summary)
# and the plans list with its switch.
target_sources(App PRIVATE
  ui/plans/account_summary_card.cpp
  ui/plans/card_looks.cpp
  ui/plans/check_in_card.cpp
  ui/plans/my_plans_section.cpp
  ui/plans/plan_status_card.cpp
  ui/plans/plan_time_texts.cpp
  ui/plans/plan_value_button.cpp
  ui/plans/user_card.cpp
)
