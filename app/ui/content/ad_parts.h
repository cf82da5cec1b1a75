#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace mirrow::app {

// Windows at least this wide count as wide screens: pictures show whole there.
inline constexpr int kWideScreenWidth = 720;

// How an ad's picture fills its box: whole (contain), the box filled and the rest cut (cover), or at most
// its own size, whole (scale down).
enum class AdPictureFit { Contain, Cover, ScaleDown };

// An ad's picture: nothing until it is set, then as tall as it is at the width given.
class AdPicture : public QWidget {
    Q_OBJECT
public:
    explicit AdPicture(AdPictureFit fit, QWidget *parent = nullptr);

    void setImage(const QImage &image);
    const QImage &image() const { return m_image; }
    AdPictureFit fit() const { return m_fit; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AdPictureFit m_fit;
    QImage m_image;
};

// An ad's frame: its content, the "ad" label near the top right corner and a dialog's close button at the
// bottom right. Everything is clipped to it, and a tap anywhere on it but the button is the ad's tap.
class AdFrame : public QWidget {
    Q_OBJECT
public:
    explicit AdFrame(QWidget *parent = nullptr);

    void setContent(QWidget *content);
    void setLabel(QLabel *label);
    void setCloseButton(QPushButton *button);
    void placeOverlays();

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void tapped();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QVBoxLayout *m_layout;
    QPointer<QWidget> m_content;
    QLabel *m_label = nullptr;
    QPushButton *m_close = nullptr;
};

}  // namespace mirrow::app
