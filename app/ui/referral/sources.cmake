# The points pages: the referral page with its redeem and withdraw tabs and agent card, the points history,
# the agent page and the refer-the-app page, and the values they work out from the records.
target_sources(App PRIVATE
  ui/referral/agent_card.cpp
  ui/referral/agent_page.cpp
  ui/referral/outcome_dialogs.cpp
  ui/referral/points_history_page.cpp
  ui/referral/refer_app_page.cpp
  ui/referral/referral_page.cpp
  ui/referral/referral_page_sections.cpp
  ui/referral/referral_point_actions.cpp
  ui/referral/referral_values.cpp
  ui/referral/referral_widgets.cpp
)
