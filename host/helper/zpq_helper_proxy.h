#pragma once

#include <memory>

#include "platform/xpc_connection.h"
#include "zpq_helper_protocol.h"

namespace mirrow::host {

// The remote interface to set on a helper connection.
xpc::XpcInterface zpqHelperInterface();

// A proxy for the helper on `connection` whose failed messages call `errorHandler` (on the connection's
// thread). None when there is no connection or its remote interface is not ZPQHelperProtocol.
std::shared_ptr<ZPQHelperProtocol> helperProxy(const std::shared_ptr<xpc::XpcConnection> &connection,
                                               xpc::XpcErrorHandler errorHandler);

}  // namespace mirrow::host
