#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

namespace mirrow::app {

// The QR code of a text, one pixel a module, on white with the standard quiet zone; a null image when the
// text cannot be encoded (too long, say).
QImage qrCodeImage(const QString &text);

// A QR code drawn at most `maxSide` logical pixels wide, scaled by whole pixels per module so it stays
// sharp; an encoding failure shows nothing.
class QrCodeView : public QWidget {
    Q_OBJECT
public:
    QrCodeView(const QString &text, int maxSide, QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    bool encoded() const { return !m_code.isNull(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QImage m_code;
    int m_side = 0;
};

}  // namespace mirrow::app
