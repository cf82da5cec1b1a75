#pragma once

#include <QString>

class QWidget;

namespace mirrow::app {

// No program on this computer opened `address` (no browser, no mail client): says so and shows the
// address in a field to select, with a button that copies it. Shown over `context`'s window; nothing is
// shown when there is none.
void tellLinkNotOpened(QWidget *context, const QString &address);

}  // namespace mirrow::app
