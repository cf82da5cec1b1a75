#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

namespace mirrow::app {

// The text content of an HTML fragment: tags dropped, character references resolved.
QString htmlFragmentText(const QString &html);

// The hosts of every encrypted block in a page's text, without duplicates, in order of first appearance.
// A block is the shortest run between the opening and the closing marker; one that does not decrypt adds
// nothing.
QStringList hostsFromPageText(const QString &text);

// Fetches a public page (no common fields, no signature) and reads its host blocks. The time-out is the
// given one, else the longest probe limit, and always the longest while a host is confirmed. Any failure
// gives an empty list; it never raises.
QCoro::Task<QStringList> fetchHostsFromPage(QString page, std::optional<std::chrono::milliseconds> timeout = std::nullopt);

}  // namespace mirrow::app
