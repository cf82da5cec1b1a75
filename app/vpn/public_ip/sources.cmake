target_sources(App PRIVATE
  vpn/public_ip/public_ip_detector.cpp
  vpn/public_ip/public_ip_services.cpp
  vpn/public_ip/stun_client.cpp
  vpn/public_ip/stun_message.cpp
)
