#include "core/router/navigator.h"

// Asks for the page that is showing: what the check names.
QWidget *shownPage(NavigatorKey &key) { return key.currentContext(); }
