#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

#include "api/hosts/host_registry.h"

class QWidget;

namespace mirrow::app {

// "source · yyyy-MM-dd HH:mm:ss (age ago)" of a fact learned from `source` at `time` (shown in local time);
// the source alone without a time; "" without either. The age counts whole days, else hours, minutes or
// seconds, so 90 minutes read "1h".
QString sourceWithAge(const QString &source, const std::optional<QDateTime> &time,
                      const QDateTime &now = QDateTime::currentDateTimeUtc());

// The text with line-break opportunities after the separators of addresses and in long runs, so that an
// address or a hash wraps inside a narrow window instead of widening the page.
QString breakable(const QString &text);

// One fact: the label in bold in a 120 px column, the value (selectable) and a button that copies it.
QWidget *diagnosticsRow(const QString &label, const QString &value, QWidget *parent = nullptr);

// One host of a list: the host as a link, a copy button, then a spinner while `busy` or a button that runs
// `test` for the host. An invalid colour takes the skin's icon colour of the tools.
QWidget *hostListRow(const QString &host, std::function<void(const QString &)> test, bool busy,
                     const QColor &iconColour = {}, QWidget *parent = nullptr);

// One entry of the host status table: the host as a link, its start time, its duration once it answered,
// and a spinner, a check mark or a cross.
QWidget *hostStatusRow(const QString &host, const HostStatus &status, QWidget *parent = nullptr);

// The icon colour of host rows in the current skin.
QColor toolIconColour();

}  // namespace mirrow::app
