/*
 * Holds the helper protocol as a table and checks JSON values against it. A caller finds a row
 * with findHelperMethod, by full selector or short name, and gives that row's kinds to
 * matchesKinds, which compares the count and then each value with its letter. The table is a
 * constant with static lifetime, so the pointers and the span handed out stay valid.
 */
#include "zpq_helper_methods.h"

#include <QJsonObject>
#include <array>
#include <limits>

namespace mirrow::host {
namespace {

using namespace Qt::StringLiterals;

// The kinds hold one letter per value, in order: setHive's eight stand for the path and seven
// settings. Short names must stay distinct, since a lookup returns the first row that matches.
constexpr std::array kMethods{
    HelperMethod{"exitHelperWithCompletion:"_L1, ""_L1, ""_L1},
    HelperMethod{"resetDNSWithCompletion:"_L1, ""_L1, "b"_L1},
    HelperMethod{"getVersionWithCompletion:"_L1, ""_L1, "ss"_L1},
    HelperMethod{"access:completion:"_L1, "s"_L1, "bss"_L1},
    HelperMethod{"tunnelInit:deviceApp:deviceName:deviceBrand:deviceModel:deviceOsVersion:completion:"_L1,
                 "ssssss"_L1, ""_L1},
    HelperMethod{"getTunnelVersion:completion:"_L1, "s"_L1, "s"_L1},
    HelperMethod{"iosOn:tlsMode:dnsMode:useProxy:completion:"_L1, "sssb"_L1, ""_L1},
    HelperMethod{"iosOff:completion:"_L1, "s"_L1, ""_L1},
    HelperMethod{"getStatusWithCompletion:"_L1, ""_L1, "b"_L1},
    HelperMethod{"setHive:ip:port:hive:dnsProtocol:uploadSpeedLimit:downloadSpeedLimit:ipv6Enable:completion:"_L1,
                 "ssssssss"_L1, ""_L1},
    HelperMethod{"setToken:app:uid:token:device:version:completion:"_L1, "ssssss"_L1, ""_L1},
    HelperMethod{"setForce:state:completion:"_L1, "ss"_L1, ""_L1},
    HelperMethod{"setRule:rules:completion:"_L1, "ss"_L1, ""_L1},
    HelperMethod{"setCidrRule:cidrRules:completion:"_L1, "ss"_L1, ""_L1},
    HelperMethod{"inAppUpdateWithPath:processID:reply:"_L1, "si"_L1, "e"_L1},
};

bool isInt32(const QJsonValue &value)
{
    if (!value.isDouble())
        return false;
    // In range before the conversion: converting a double outside the range is undefined.
    const double number = value.toDouble();
    // The range tests must stay to the left of the cast, since && stops at the first failure. 3.0
    // passes; 3.5 is cut to 3 and differs; 2147483648 fails the range.
    return number >= std::numeric_limits<qint32>::min() && number <= std::numeric_limits<qint32>::max() &&
           number == static_cast<double>(static_cast<qint32>(number));
}

bool isErrorObject(const QJsonValue &value)
{
    // Null is a valid value here and means that there is no error.
    if (value.isNull())
        return true;
    if (!value.isObject())
        return false;
    const QJsonObject object = value.toObject();
    // A missing key reads as undefined and fails its test, so all three are required. Extra keys
    // are ignored.
    return object.value("domain"_L1).isString() && isInt32(object.value("code"_L1)) &&
           object.value("description"_L1).isString();
}

bool matchesKind(const QJsonValue &value, char kind)
{
    switch (kind) {
    case 's':
        return value.isString();
    case 'b':
        return value.isBool();
    case 'i':
        return isInt32(value);
    case 'e':
        return isErrorObject(value);
    // A letter that is not known fails the whole match.
    default:
        return false;
    }
}

}  // namespace

QLatin1StringView HelperMethod::shortName() const
{
    const qsizetype colon = selector.indexOf(u':');
    return colon < 0 ? selector : selector.first(colon);
}

std::span<const HelperMethod> helperMethods() { return kMethods; }

const HelperMethod *findHelperMethod(QLatin1StringView selectorOrShortName)
{
    for (const HelperMethod &method : kMethods) {
        if (method.selector == selectorOrShortName || method.shortName() == selectorOrShortName)
            return &method;
    }
    return nullptr;
}

bool matchesKinds(const QJsonArray &values, QLatin1StringView kinds)
{
    // Equal sizes also keep at(i) in range below. An empty array matches empty kinds, the case of
    // a reply without values.
    if (values.size() != kinds.size())
        return false;
    for (qsizetype i = 0; i < kinds.size(); ++i) {
        if (!matchesKind(values.at(i), kinds.at(i).toLatin1()))
            return false;
    }
    return true;
}

}  // namespace mirrow::host
