#pragma once

// A core file that reaches the VPN layer: the layer check must name this line.
#include "vpn/tunnel_switch.h"
