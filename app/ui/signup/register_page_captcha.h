#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

class QLabel;

namespace mirrow::app {

class ProgressSpinner;

// The captcha box of a user-name sign-up: 100 x 100, a spinner while a picture is on its way, else the
// service's picture (base64) scaled to fit, else a blank picture of the service's captcha size.
class CaptchaView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBoxSize = 100;
    // The size of the service's captcha pictures; the blank stand-in has it too.
    static constexpr int kPictureWidth = 900;
    static constexpr int kPictureHeight = 497;
    // A captcha is a few kilobytes; anything this large is not one and is not decoded.
    static constexpr qsizetype kMaxBase64Length = 2 * 1024 * 1024;

    explicit CaptchaView(QWidget *parent = nullptr);

    void setLoading(bool loading);
    bool loading() const { return m_loading; }
    // The picture of `base64`; an empty text, or one that is no picture, shows the blank one.
    void setPicture(const QString &base64);
    // The picture shown (at its own size) and whether it is the blank stand-in.
    const QImage &picture() const { return m_picture; }
    bool showsPlaceholder() const { return m_placeholder; }

    QSize sizeHint() const override { return {kBoxSize, kBoxSize}; }

private:
    void refresh();

    QLabel *m_image;
    ProgressSpinner *m_spinner;
    QImage m_picture;
    QString m_shownBase64;
    bool m_loading = true;
    bool m_placeholder = true;
};

}  // namespace mirrow::app
