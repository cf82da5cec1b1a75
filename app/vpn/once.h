#pragma once

#include <optional>
#include <utility>

namespace mirrow::app {

// A value computed at its first read; afterwards it changes only through its writer.
template <typename T>
class Once {
public:
    template <typename Compute>
    const T &get(Compute &&compute)
    {
        if (!m_value)
            m_value.emplace(compute());
        return *m_value;
    }
    void set(T value) { m_value = std::move(value); }

private:
    std::optional<T> m_value;
};

}  // namespace mirrow::app
