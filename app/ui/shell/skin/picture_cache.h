#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace mirrow::app::assets {

// What a drawn picture was drawn from and for: an asset's bytes (by their hash) at one size, density and fit.
struct PictureKey {
    QString assetPath;
    QByteArray contentHash;
    QSize pixels;
    qreal devicePixelRatio = 1.0;
    bool cover = false;

    // The key of `assetBytes` drawn at `pixels`.
    static PictureKey of(const QString &assetPath, const QByteArray &assetBytes, const QSize &pixels,
                         qreal devicePixelRatio, bool cover);
    // The whole key as text; two keys with the same text name the same picture.
    QByteArray text() const;
    // The text without the content hash: a changed asset is kept in the same file as the old one, so the
    // old picture is replaced instead of piling up.
    QByteArray slot() const;
};

// Pictures drawn at an earlier start, one file each, so a returning start reads the pixels instead of
// drawing the asset again. A file holds a small header (its whole key, size, format and a checksum of the
// pixels) and then the pixels as they lie in memory: reading one maps the file, with no copy and no
// decoding. A file that does not match its key in every respect, is cut short or fails its checksum is not
// used (and the next store replaces it).
class PictureCache {
public:
    explicit PictureCache(QString folder);

    // `<XDG cache>/<organisation>/<application>/pictures`.
    static QString standardFolder();

    // The picture kept for `key`; a null image when there is none or the file is not a sound one of it.
    QImage load(const PictureKey &key) const;
    // Keeps `picture` for `key`, replacing the file at once (never half written); false when it could not.
    bool store(const PictureKey &key, const QImage &picture) const;
    // The file that holds the picture of `key`.
    QString fileOf(const PictureKey &key) const;

    // Pictures larger than this are drawn each time (about a 1280 × 800 picture at density 2).
    static constexpr qint64 kMaxPixelBytes = 16 * 1024 * 1024;

private:
    QString m_folder;
};

}  // namespace mirrow::app::assets
