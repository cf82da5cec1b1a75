#include "api_client.h"

namespace mirrow::app {

void ApiClient::initFields() { m_initialized = true; }

}  // namespace mirrow::app
