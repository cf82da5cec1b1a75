#pragma once

#include <QJsonArray>
#include <QLatin1StringView>
#include <span>

namespace mirrow::host {

// The helper's service name: its socket, its job label and its installed file's name.
inline constexpr QLatin1StringView kHelperServiceName("com.brindwell.app.helper");
// The remote interface every helper connection speaks.
inline constexpr QLatin1StringView kHelperProtocolName("ZPQHelperProtocol");

// One method of the helper protocol on the wire: its selector, the kinds of its arguments and the kinds
// of the values its reply carries. Kinds: 's' text, 'b' flag, 'i' 32-bit integer, 'e' an error object
// {"domain", "code", "description"} or null.
struct HelperMethod {
    QLatin1StringView selector;
    QLatin1StringView argumentKinds;
    QLatin1StringView replyKinds;

    // The selector's first word ("access" for "access:completion:").
    QLatin1StringView shortName() const;
};

// The fifteen methods, in the protocol's order.
std::span<const HelperMethod> helperMethods();
const HelperMethod *findHelperMethod(QLatin1StringView selectorOrShortName);

// True when `values` has exactly the given kinds.
bool matchesKinds(const QJsonArray &values, QLatin1StringView kinds);

}  // namespace mirrow::host
