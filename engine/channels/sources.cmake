target_sources(MirrowEngine PRIVATE
  channels/answered_mark.cpp
  channels/channel_arguments.cpp
  channels/tunnel_backend.cpp
  channels/vpn_channel_contract.cpp
  channels/vpn_codes.cpp
  channels/vpn_replies.cpp
)
