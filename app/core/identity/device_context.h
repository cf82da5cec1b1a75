#pragma once

#include <QString>
#include <QVariantMap>
#include <qcoro/qcorotask.h>

namespace mirrow::app {

// The device values built once per start.
struct DeviceContext {
    QString deviceName;
    QString deviceBrand;
    QString deviceModel;      // the hardware model identifier
    QString deviceModelName;  // the marketing name, else the identifier
    QString systemGUID;
    QVariantMap rawInfo;
    bool largeScreen = false;
    bool storePurchaseAvailable = false;

    static DeviceContext &current();
};

class TunnelState;

// Sets the device id and the device values and publishes the analytics default parameters. `tunnel` is the
// context's (its routing mode is one of the parameters); a context without one routes everything.
QCoro::Task<> setupDeviceContext(const TunnelState *tunnel);

// The default parameters every analytics event and log record carries.
QVariantMap deviceDefaultParameters(bool globalMode);

// Lower-case hexadecimal MD5 of the UTF-8 text; the empty text for an empty input (the request signer's
// `md5Hex` hashes an empty text too, so the two keep names of their own).
QString md5HexOrEmpty(const QString &text);

// The marketing name of a hardware model identifier; empty when unknown.
QString deviceModelName(const QString &identifier);

}  // namespace mirrow::app
