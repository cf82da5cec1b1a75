#pragma once

#include <QString>

#include "phone_numbers_module.h"

namespace mirrow::app {

// Loads the phone-number module at `path` (resolved at once, its libraries kept to itself) and gives its
// table; null, with the reason in `error`, when the file is missing, does not load, lacks the entry or is
// of another version. A module that loaded stays loaded for the life of the process.
const MirrowPhoneNumbers *loadPhoneNumbersModule(const QString &path, QString *error);

// Where the module lies: beside the libApp.so this process loaded (or, where that is a link without the
// module beside it, beside the file it links to); empty when the library's file is not known.
QString phoneNumbersModulePath();

}  // namespace mirrow::app
