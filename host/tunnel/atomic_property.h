#pragma once

#include <mutex>
#include <utility>

namespace mirrow::host {

// One property that any thread may read or write whole: each access is one atomic step, nothing more
// (a read followed by a write is two steps).
template <typename T>
class AtomicProperty {
public:
    AtomicProperty() = default;
    explicit AtomicProperty(T value) : m_value(std::move(value)) {}

    T load() const {
        std::lock_guard lock(m_mutex);
        return m_value;
    }

    void store(T value) {
        // The old value dies outside the lock.
        std::lock_guard lock(m_mutex);
        std::swap(m_value, value);
    }

private:
    mutable std::mutex m_mutex;
    T m_value{};
};

}  // namespace mirrow::host
