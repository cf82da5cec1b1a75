# The node picker: the nodes page with its tabs and the node list (rows, model, painter).
target_sources(App PRIVATE
  ui/nodes/node_list.cpp
  ui/nodes/node_list_delegate.cpp
  ui/nodes/node_list_model.cpp
  ui/nodes/node_list_rows.cpp
  ui/nodes/nodes_page.cpp
  ui/nodes/nodes_page_rules.cpp
  ui/nodes/notice_marquee.cpp
)
