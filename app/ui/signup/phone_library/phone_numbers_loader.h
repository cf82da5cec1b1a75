#pragma once

#include <QString>

#include "phone_numbers_module.h"

namespace mirrow::app {

// Loads the phone-number module at `path` (resolved at once, its libraries kept to itself) and gives its
// table; null, with the reason in `error`, when the file is missing, does not load, lacks the entry or is
// of another version. A module that loaded stays loaded for the life of the process.
const MirrowPhoneNumbers *loadPhoneNumbersModule(const QString &path, QString *error);

// Where the module lies: beside the libApp.so this process loaded; empty when that file is not known.
QString phoneNumbersModulePath();

// The module beside the app library `appLibrary`, or, where that is a link without the module beside it (a
// bundle laid out with links to the build's files), beside the file it links to.
QString phoneNumbersModuleBeside(const QString &appLibrary);

}  // namespace mirrow::app
