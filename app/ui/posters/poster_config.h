#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <optional>

namespace mirrow::app {

// The keys of a poster setting or text, most specific first: a gift card's own ("gift_poster_", only for
// kind "store_credit"), the kind's, every poster's. Configuration and translation keys follow the same chain.
QStringList posterKeys(const QString &kind, const QString &suffix);

// The configured value of the first key of the chain that the configuration holds; an empty text counts
// as held and ends the search. None when no key of the chain is configured.
std::optional<QString> posterConfigValue(const QString &kind, const QString &suffix);

// The configured colour of the chain: an integer in decimal, or hexadecimal after "0x", optionally signed,
// whose low 32 bits are the ARGB value. `fallback` when nothing is configured or the value is no integer
// ("#RRGGBB" included).
QColor posterConfigColor(const QString &kind, const QString &suffix, const QColor &fallback);
// The same parse of one text; none when it is no integer.
std::optional<QColor> posterColorFromText(const QString &text);

// The caption over the code and the one beside the QR code: the first key the language holds, else the
// list's last key itself.
QStringList posterCodeCaptionKeys(const QString &kind);
QStringList posterQrCaptionKeys(const QString &kind, bool useAltQrLabel);
QString posterCodeCaption(const QString &kind);
QString posterQrCaption(const QString &kind, bool useAltQrLabel);

}  // namespace mirrow::app
