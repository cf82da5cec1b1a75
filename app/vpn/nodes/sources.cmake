target_sources(App PRIVATE
  vpn/nodes/node.cpp
  vpn/nodes/node_retest.cpp
  vpn/nodes/node_selection.cpp
  vpn/nodes/nodes_store.cpp
  vpn/nodes/nodes_store_context.cpp
)
