#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <optional>

#include <qcoro/qcorotask.h>

#include "poster_composition.h"

namespace mirrow::app {

class CaptureKey;

// The shareable poster: logo, message and signature, optionally a code box and a QR code with a caption,
// over the configured or themed background. The whole poster is drawn into one picture when something it
// shows changes (content, size, language, a picture arriving) and that picture is painted afterwards, so
// scrolling or a repaint costs a copy. The poster binds itself to `boundaryKey`: what is captured through
// the key is exactly what the poster shows.
class PosterView : public QWidget {
    Q_OBJECT
public:
    PosterView(CaptureKey *boundaryKey, PosterContent content, QWidget *parent = nullptr);

    const PosterContent &content() const { return m_content; }
    // Replaces what the poster prints; the same content draws nothing again.
    void setContent(PosterContent content);

    const PosterLook &look() const { return m_look; }
    // Where the background and the logo come from at present, as their addresses or asset paths (tests).
    const QString &backgroundSource() const { return m_backgroundSource; }
    const QString &logoSource() const { return m_logoSource; }
    // Times the poster was drawn anew (each change draws it once).
    quint64 compositions() const { return m_compositions; }
    // Completes once the pictures the poster asked for have arrived or failed (tests, benchmarks).
    bool picturesSettled() const { return m_pendingPictures == 0; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // The poster's preferred width; narrower space narrows it.
    static constexpr int kPreferredWidth = 360;
    static constexpr int kMinimumWidth = 260;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void restyle();
    void startPictures();
    QCoro::Task<> loadBackground(QString address);
    QCoro::Task<> loadLogo(std::optional<QString> address);
    void pictureSettled();
    QImage backgroundFor(const QSize &size, qreal dpr) const;
    QImage assetLogo() const;

    PosterContent m_content;
    PosterLook m_look;
    // A picture from the network, when the configured one loaded; else the theme's asset is drawn.
    QImage m_networkBackground;
    QImage m_networkLogo;
    QString m_backgroundSource;
    QString m_logoSource;
    // Resolved once for the poster's life; none while the resolver has not answered.
    std::optional<QString> m_logoAssetPath;
    bool m_logoPathAsked = false;
    QString m_picturesKind;
    int m_pendingPictures = 0;
    QPixmap m_composed;
    qreal m_composedRatio = 0;
    quint64 m_compositions = 0;
};

}  // namespace mirrow::app
