#pragma once

#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <functional>

#include "api/session/user.h"

namespace mirrow::app {

// What the account actions of UserModel hand to their callers on success.
using UserCallback = std::function<void(const User &)>;
using DeviceListCallback = std::function<void(const QList<QJsonObject> &devices)>;
using ReplyDataCallback = std::function<void(const QJsonObject &data)>;
using NamesCallback = std::function<void(const QStringList &names)>;

}  // namespace mirrow::app
