#pragma once

#include <version>

#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace mirrow::app {

#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
// The standard library's header wants a builtin that clang brought only in version 15; older clangs with
// libstdc++ have no std::source_location. The compiler's own location builtins give the same, taken where
// the caller's default argument is used.
class SourceLocation {
public:
    static constexpr SourceLocation current(const char *file = __builtin_FILE(),
                                            const char *function = __builtin_FUNCTION(),
                                            unsigned line = __builtin_LINE(),
#if __has_builtin(__builtin_COLUMN)
                                            unsigned column = __builtin_COLUMN()
#else
                                            unsigned column = 0
#endif
                                                ) noexcept
    {
        SourceLocation where;
        where.m_file = file;
        where.m_function = function;
        where.m_line = line;
        where.m_column = column;
        return where;
    }

    constexpr const char *file_name() const noexcept { return m_file; }
    constexpr const char *function_name() const noexcept { return m_function; }
    constexpr unsigned line() const noexcept { return m_line; }
    constexpr unsigned column() const noexcept { return m_column; }

private:
    const char *m_file = "";
    const char *m_function = "";
    unsigned m_line = 0;
    unsigned m_column = 0;
};
#endif

}  // namespace mirrow::app
