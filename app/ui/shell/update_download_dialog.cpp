#include "update_download_dialog.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/i18n/locale_model.h"
#include "core/router/router.h"
#include "vpn/update/update_dialogs.h"
#include "vpn/update/update_download.h"

namespace mirrow::app {
namespace {

constexpr int kRingSide = 125;  // px
constexpr int kRingStroke = 8;  // px
constexpr int kTitlePixels = 26;
constexpr int kPercentPixels = 15;
constexpr int kMessagePixels = 16;
constexpr int kButtonPixels = 20;
constexpr int kGap = 15;        // px between the parts
constexpr int kTitleGap = 30;   // px under the title

QFont boldFont(const QFont &base, int pixels)
{
    QFont font = base;
    font.setBold(true);
    font.setPixelSize(pixels);
    return font;
}

QPushButton *textButton(const QString &objectName, const QString &key, QWidget *parent)
{
    auto *button = new QPushButton(translate(key), parent);
    button->setObjectName(objectName);
    button->setFlat(true);
    button->setFont(boldFont(button->font(), kButtonPixels));
    return button;
}

class WidgetUpdateDialogs final : public UpdateDialogs {
public:
    AsyncResult<QVariant> showDownloadDialog(QWidget *context, const QString &title, const QString &address,
                                             bool forced) override
    {
        Router *router = context ? Router::of(context) : nullptr;
        if (!router) {
            AsyncResult<QVariant> none;
            none.resolve(QVariant());
            return none;
        }
        auto *dialog = new UpdateDownloadDialog(title, address);
        QObject::connect(dialog, &UpdateDownloadDialog::closeRequested, dialog,
                         [owner = QPointer<Router>(router), dialog] {
                             if (owner)
                                 owner->closePopup(dialog, true);
                         });
        return router->showPopup(dialog, {QStringLiteral("update_download"), !forced});
    }
};

}  // namespace

PercentRing::PercentRing(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("updatePercentRing"));
    setFixedSize(kRingSide, kRingSide);
}

void PercentRing::setPercent(double percent)
{
    m_percent = std::clamp(percent, 0.0, 100.0);
    update();
}

QSize PercentRing::sizeHint() const { return {kRingSide, kRingSide}; }

void PercentRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ring = QRectF(rect()).adjusted(kRingStroke / 2.0, kRingStroke / 2.0, -kRingStroke / 2.0,
                                                -kRingStroke / 2.0);
    QColor track = palette().color(QPalette::Mid);
    painter.setPen(QPen(track, kRingStroke));
    painter.drawEllipse(ring);
    QPen arc(palette().color(QPalette::Highlight), kRingStroke);
    arc.setCapStyle(Qt::RoundCap);
    painter.setPen(arc);
    // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock: start at twelve
    // and fill clockwise.
    const int span = -static_cast<int>(std::lround(m_percent / 100.0 * 360.0 * 16.0));
    painter.drawArc(ring, 90 * 16, span);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(boldFont(font(), kPercentPixels));
    painter.drawText(rect(), Qt::AlignCenter, QString::number(std::lround(m_percent)) + QLatin1Char('%'));
}

UpdateDownloadDialog::UpdateDownloadDialog(const QString &title, const QString &address, QWidget *parent)
    : QWidget(parent), m_download(new UpdateDownload(address, this))
{
    setObjectName(QStringLiteral("updateDownloadDialog"));
    auto *layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignHCenter);
    auto *titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("updateTitle"));
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setFont(boldFont(titleLabel->font(), kTitlePixels));
    layout->addWidget(titleLabel);
    layout->addSpacing(kTitleGap);
    m_ring = new PercentRing(this);
    layout->addWidget(m_ring, 0, Qt::AlignHCenter);
    layout->addSpacing(kGap);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("updateMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setFont(boldFont(m_message->font(), kMessagePixels));
    layout->addWidget(m_message);
    layout->addSpacing(kGap);
    m_dismiss = textButton(QStringLiteral("updateDismiss"), QStringLiteral("popup_dismiss"), this);
    layout->addWidget(m_dismiss, 0, Qt::AlignHCenter);
    layout->addSpacing(kGap);
    m_webDownload = textButton(QStringLiteral("updateWebDownload"), QStringLiteral("web_download"), this);
    layout->addWidget(m_webDownload, 0, Qt::AlignHCenter);

    connect(m_dismiss, &QPushButton::clicked, this, &UpdateDownloadDialog::closeRequested);
    connect(m_webDownload, &QPushButton::clicked, this, [this] { m_download->openDownloadPage(); });
    connect(m_download, &UpdateDownload::changed, this, &UpdateDownloadDialog::rebuild);
    rebuild();
    // The work starts once the dialog has been drawn.
    QTimer::singleShot(0, m_download, [download = m_download] { download->start(); });
}

void UpdateDownloadDialog::rebuild()
{
    if (m_download->takeOpenPageOnce())
        m_download->openDownloadPage();
    m_ring->setPercent(m_download->percent());
    const auto &key = m_download->messageKey();
    m_message->setText(key ? translate(*key) : QString());
    m_message->setVisible(key.has_value());
    m_dismiss->setVisible(m_download->failed());
    m_webDownload->setVisible(!m_download->pageTimerRunning());
}

void registerUpdateDialogs() { setUpdateDialogs(std::make_shared<WidgetUpdateDialogs>()); }

}  // namespace mirrow::app
