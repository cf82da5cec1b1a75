/*
 * Shows a captcha in a square box by stacking an image label and a spinner in one grid cell and
 * making just one visible. Setters change the fields and then call refresh(), which redraws both
 * widgets from them. Loading and picture are independent: a new picture stays hidden until
 * setLoading(false) is called.
 */
#include "register_page_captcha.h"

#include <QGridLayout>
#include <QLabel>

#include "ui/shell/skin/skin.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/shell/widgets/progress_spinner.h"

namespace mirrow::app {
namespace {

constexpr qreal kCaptchaSpinnerStroke = 4;
constexpr int kCaptchaSpinnerDiameter = 36;

QImage blankCaptcha()
{
    QImage blank(CaptchaView::kPictureWidth, CaptchaView::kPictureHeight, QImage::Format_RGB32);
    blank.fill(Qt::white);
    return blank;
}

}  // namespace

CaptchaView::CaptchaView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("captchaView"));
    setFixedSize(kBoxSize, kBoxSize);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    m_image = plainLabel(this);
    m_image->setObjectName(QStringLiteral("captchaImage"));
    m_image->setAlignment(Qt::AlignCenter);
    grid->addWidget(m_image, 0, 0);
    m_spinner = new ProgressSpinner(kCaptchaSpinnerStroke, Skin::current().accent(), kCaptchaSpinnerDiameter, this);
    m_spinner->setObjectName(QStringLiteral("captchaSpinner"));
    grid->addWidget(m_spinner, 0, 0, Qt::AlignCenter);
    m_picture = blankCaptcha();
    refresh();
}

void CaptchaView::setLoading(bool loading)
{
    m_loading = loading;
    refresh();
}

void CaptchaView::setPicture(const QString &base64)
{
    // The same text is not decoded again.
    if (base64 == m_shownBase64 && !m_picture.isNull())
        return;
    QImage decoded;
    // The length is checked before decoding; oversized text leaves `decoded` null, just like data
    // that is no image.
    if (!base64.isEmpty() && base64.size() <= kMaxBase64Length)
        decoded.loadFromData(QByteArray::fromBase64(base64.toLatin1()));
    m_placeholder = decoded.isNull();
    // The old picture stays until the new one is ready, so the box never flashes empty.
    m_picture = m_placeholder ? blankCaptcha() : decoded;
    m_shownBase64 = base64;
    refresh();
}

void CaptchaView::refresh()
{
    m_spinner->setVisible(m_loading);
    m_image->setVisible(!m_loading);
    const qreal ratio = devicePixelRatioF();
    // Scaled in device pixels to stay sharp: at ratio 2 the 900 x 497 blank becomes about 200 x
    // 110 pixels, shown as 100 x 55. m_picture keeps its full size.
    QPixmap shown = QPixmap::fromImage(m_picture.scaled(QSize(kBoxSize, kBoxSize) * ratio, Qt::KeepAspectRatio,
                                                        Qt::SmoothTransformation));
    shown.setDevicePixelRatio(ratio);
    m_image->setPixmap(shown);
}

}  // namespace mirrow::app
