#pragma once

#include "api/auth/credential_rules.h"
#include "api/field_map.h"
#include "api/request_options.h"

namespace mirrow::app {

// Request parts the account endpoints share.

// "original_username": the name as typed, only when the name sent differs from it.
void addTypedName(FieldMap &fields, const AccountName &account);
// "device_model" (the marketing name, else the model identifier), "device_name" and "device_os_version",
// as the device context holds them.
void addDeviceFields(FieldMap &fields);
// Signed, with the common fields and the default time-out; `forcePost` sends it as POST in every API mode.
RequestOptions accountRequest(FieldMap fields, bool forcePost = false);

}  // namespace mirrow::app
