#pragma once

#include <QString>
#include <optional>

namespace mirrow::app {

// One routing mode the settings screens offer.
struct RouteModeEntry {
    QString key;
    bool global = true;
    QString method;  // "tun", "proxy" or "net_ext"
    QString filter;  // split modes: "domain_included" or "domain_excluded"
    std::optional<bool> available;
    std::optional<QString> defaultTranslationKey;
};

}  // namespace mirrow::app
