#pragma once

#include <QString>
#include <QStringView>
#include <QUrl>
#include <QVariant>

#include "field_map.h"

namespace mirrow::app {

// Percent-encodes a path (and a query that came with it) as a whole: UTF-8, every character except the
// ASCII letters, the digits and ! # $ & ' ( ) * + , - . / : ; = ? @ _ ~ becomes %XX.
QString percentEncodePath(QStringView text);
// Percent-encodes one query key or value: as a path, but "&", "=", "?", "#" and "+" are encoded too, so a
// value can never add, end or replace a parameter.
QString percentEncodeQueryComponent(QStringView text);

// "?" when the text has no "?" yet, else "&".
QString querySeparator(const QString &text);
// "" for the ports 443, 80 and 0 (and no port), else ":" and the port.
QString portSuffix(const QUrl &url);

// The text form of a query value: texts as they are, none as "null", lists and maps as compact JSON.
QString queryValueText(const QVariant &value);
// key=value pairs joined with "&", in map order, each key and value percent-encoded as a query component.
QString joinQuery(const FieldMap &map);
// joinQuery with `prefix` in front when both are non-empty; otherwise the joined text alone.
QString joinQueryWithPrefix(const FieldMap &map, const QString &prefix);

// A non-empty path that does not begin with "/" gets one, unless the path is a whole URL.
QString withLeadingSlash(const QString &path, bool absoluteUrl);

// The base a request goes to and its path, after the base override: when `baseOverride` is set and the
// path is at least as long, as many leading characters of the path as the override has are cut off and the
// override becomes the base. Callers pass an absolute path that starts with exactly that base.
struct BaseAndPath {
    QString base;
    QString path;
};
BaseAndPath applyBaseOverride(const QString &base, const QString &path, const QString &baseOverride);

}  // namespace mirrow::app
