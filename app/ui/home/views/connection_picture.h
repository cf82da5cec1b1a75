#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

namespace mirrow::app {

// The picture inside the connect ring: nothing while its path is still being resolved, the asset once it
// is known, and the Material "vpn lock" icon in the mode colour when there is no such asset.
class ConnectionPicture : public QWidget {
    Q_OBJECT
public:
    // Size of the fallback icon, logical pixels.
    static constexpr int kFallbackIconSize = 80;

    explicit ConnectionPicture(QWidget *parent = nullptr);

    // The path is being resolved: nothing is drawn.
    void setPending();
    // The resolved asset path; none draws the fallback icon.
    void setPath(const std::optional<QString> &assetPath);
    void setOpacity(qreal opacity);
    void setFallbackColour(const QColor &colour);

    bool isPending() const { return m_pending; }
    bool showsFallback() const;
    const std::optional<QString> &path() const { return m_path; }
    qreal opacity() const { return m_opacity; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_pending = true;
    std::optional<QString> m_path;
    qreal m_opacity = 1.0;
    QColor m_fallbackColour;
};

}  // namespace mirrow::app
