#pragma once

namespace mirrow::app {

// The one client of the service's API in an execution context.
class ApiClient {
public:
    // Sets the fields that requests read (transport, timeouts, marks) to their start values.
    void initFields();
    bool isInitialized() const { return m_initialized; }

private:
    bool m_initialized = false;
};

}  // namespace mirrow::app
