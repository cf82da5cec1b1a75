/*
 * Builds the parts that account requests have in common: callers collect fields in a FieldMap, let
 * the helpers add to it, then hand it over to be wrapped in RequestOptions.
 */
#include "account_fields.h"

#include "core/identity/app_identity.h"
#include "core/identity/device_context.h"

namespace mirrow::app {

void addTypedName(FieldMap &fields, const AccountName &account)
{
    if (account.asTyped)
        fields.insert(QStringLiteral("original_username"), *account.asTyped);
}

void addDeviceFields(FieldMap &fields)
{
    const DeviceContext &device = DeviceContext::current();
    fields.insert(QStringLiteral("device_model"),
                  device.deviceModelName.isEmpty() ? device.deviceModel : device.deviceModelName);
    fields.insert(QStringLiteral("device_name"), device.deviceName);
    fields.insert(QStringLiteral("device_os_version"), AppIdentity::osVersion());
}

RequestOptions accountRequest(FieldMap fields, bool forcePost)
{
    RequestOptions options;
    options.params = std::move(fields);
    // The mode is written only when POST is forced; otherwise it keeps the default of
    // RequestOptions.
    if (forcePost)
        options.mode = QStringLiteral("post");
    return options;
}

}  // namespace mirrow::app
