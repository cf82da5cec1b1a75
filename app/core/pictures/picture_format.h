#pragma once

#include <QByteArray>
#include <QImage>

class QImageReader;

namespace mirrow::app {

// The format of an encoded picture, read from its first bytes ("png", "jpeg", "gif", "bmp", "webp", "ico",
// "svg"), or empty when none of those. Given to Qt's picture reader, it loads the one plug-in of that format,
// where a reader told nothing loads every plug-in there is to ask each whether it can read the bytes.
QByteArray pictureFormat(const QByteArray &encoded);

// Tells `reader` the format of `encoded` when its first bytes name one, and then not to ask the other
// plug-ins: told only a format, Qt's reader still asks every plug-in whether it reads it (loading each), and
// the formats Qt reads itself (png, bmp) have no plug-in to be found first. Leaves the reader to find the
// format when the bytes name none.
void readAsPictureFormatOf(QImageReader &reader, const QByteArray &encoded);

// The picture `encoded` holds (null when it is none), read with the plug-in of its format; bytes whose
// first bytes misname their format are read as any reader would.
QImage decodedPicture(const QByteArray &encoded);

}  // namespace mirrow::app
