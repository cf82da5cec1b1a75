/*
 * Shows an update download as a percent ring, a message and up to two text buttons inside a dialog
 * layer. KitUpdateDialogs builds the content and puts it on the layer; the content owns the
 * UpdateDownload that does the work. Each changed signal leads to rebuild, which reads the whole
 * state again instead of tracking what changed. Dismissing goes the other way, from the button
 * through closeRequested to closeDialogLayer.
 */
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
#include "core/navigation/navigation.h"
#include "core/router/app_navigation.h"
#include "core/router/navigator.h"
#include "dialogs/app_dialog.h"
#include "dialogs/dialog_layer.h"
#include "skin/skin.h"
#include "skin/theme.h"
#include "ui/shell/tree_navigation.h"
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
constexpr int kPartGap = 15;        // px between the parts
constexpr int kTitleGap = 30;   // px under the title
// The ring's track: the arc's colour, faint.
constexpr float kTrackAlpha = 0.18f;

// The accent and focus colours are written into the button's own sheet here, so a button already
// made keeps them when the skin is replaced.
QPushButton *textButton(const QString &objectName, const QString &key, QWidget *parent)
{
    auto *button = new QPushButton(translate(key), parent);
    button->setObjectName(objectName);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(textFont(kButtonPixels, true));
    // A text button of the theme: the label in the accent, no fill.
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 6px 12px; }"
                                         "QPushButton:focus { background: %2; border-radius: 8px; }")
                              .arg(cssColour(Skin::current().accent()), cssColour(Skin::current().values().focusHighlight)));
    return button;
}

class KitUpdateDialogs final : public UpdateDialogs {
public:
    // The content is made without a parent and handed to the AppDialog as its custom content. The
    // result belongs to the layer, and the dismiss button closes that layer with true.
    AsyncResult<QVariant> showDownloadDialog(const QString &title, const QString &address, bool forced) override
    {
        QWidget *context = rootNavigatorKey().currentContext();
        auto *content = new UpdateDownloadDialog(title, address);
        // The content is also the context object, so the connection goes away with it.
        QObject::connect(content, &UpdateDownloadDialog::closeRequested, content,
                         [content] { closeDialogLayer(content, true); });
        AppDialogConfig config;
        config.customContent = {content};
        auto *dialog = new AppDialog(std::move(config));
        dialog->setObjectName(QStringLiteral("updateDownloadLayer"));
        // A click beside it closes it only when the update may be declined.
        return showDialogLayer(context, dialog, {!forced, QStringLiteral("update_download")});
    }
};

}  // namespace

PercentRing::PercentRing(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("updatePercentRing"));
    setFixedSize(kRingSide, kRingSide);
}

// Values outside the range are pulled to its ends, so 120 is kept as 100 and the arc never passes
// a full turn.
void PercentRing::setPercent(double percent)
{
    m_percent = std::clamp(percent, 0.0, 100.0);
    update();
}

// Rounds to the nearest whole number, so 99.5 already reads 100%.
QString PercentRing::percentText() const { return QString::number(std::lround(m_percent)) + QLatin1Char('%'); }

QColor PercentRing::arcColour() const { return Skin::current().accent(); }

QSize PercentRing::sizeHint() const { return {kRingSide, kRingSide}; }

void PercentRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so the ring is drawn 4 px inside each edge, 117 px across in
    // the 125 px widget; on the edge itself the outer half of the stroke would be cut off.
    const QRectF ring = QRectF(rect()).adjusted(kRingStroke / 2.0, kRingStroke / 2.0, -kRingStroke / 2.0,
                                                -kRingStroke / 2.0);
    QColor track = arcColour();
    track.setAlphaF(kTrackAlpha);
    painter.setPen(QPen(track, kRingStroke));
    painter.drawEllipse(ring);
    QPen arc(arcColour(), kRingStroke);
    // The default square cap would run 4 px past both ends and make the arc look longer than its
    // percentage.
    arc.setCapStyle(Qt::FlatCap);
    painter.setPen(arc);
    // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock: start at twelve
    // and fill clockwise.
    const int span = -static_cast<int>(std::lround(m_percent / 100.0 * 360.0 * 16.0));
    // At 25 percent the span is -1440, which leads from 1440 at twelve o'clock to 0 at three
    // o'clock.
    painter.drawArc(ring, 90 * 16, span);
    painter.setPen(Qt::black);
    painter.setFont(textFont(kPercentPixels, true));
    painter.drawText(rect(), Qt::AlignCenter, percentText());
}

// The download is a child of the dialog and ends with it. It is also the context of the start
// timer, so a dialog destroyed before the event loop runs starts nothing.
UpdateDownloadDialog::UpdateDownloadDialog(const QString &title, const QString &address, QWidget *parent,
                                           std::chrono::milliseconds pageDelay)
    : QWidget(parent), m_download(new UpdateDownload(address, this, pageDelay))
{
    setObjectName(QStringLiteral("updateDownloadDialog"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 24, 16, 16);
    layout->setSpacing(0);
    layout->setAlignment(Qt::AlignHCenter);
    auto *titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("updateTitle"));
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setWordWrap(true);
    // Plain text keeps the label from reading a title with tags in it as rich text.
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setFont(textFont(kTitlePixels, true));
    titleLabel->setStyleSheet(QStringLiteral("color: black;"));
    layout->addWidget(titleLabel);
    layout->addSpacing(kTitleGap);
    m_ring = new PercentRing(this);
    layout->addWidget(m_ring, 0, Qt::AlignHCenter);
    layout->addSpacing(kPartGap);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("updateMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setFont(textFont(kMessagePixels, true));
    m_message->setStyleSheet(QStringLiteral("color: black;"));
    layout->addWidget(m_message);
    layout->addSpacing(kPartGap);
    m_dismiss = textButton(QStringLiteral("updateDismiss"), QStringLiteral("popup_dismiss"), this);
    layout->addWidget(m_dismiss, 0, Qt::AlignHCenter);
    // The gap is a widget rather than layout spacing so that rebuild can hide it together with the
    // buttons.
    m_buttonGap = new QWidget(this);
    m_buttonGap->setFixedHeight(kPartGap);
    layout->addWidget(m_buttonGap);
    m_webDownload = textButton(QStringLiteral("updateWebDownload"), QStringLiteral("web_download"), this);
    layout->addWidget(m_webDownload, 0, Qt::AlignHCenter);

    connect(m_dismiss, &QPushButton::clicked, this, &UpdateDownloadDialog::closeRequested);
    // The navigation is looked up at the click, because the dialog is not yet in a view tree while
    // it is being constructed.
    connect(m_webDownload, &QPushButton::clicked, this, [this] { m_download->openDownloadPage(navigationOf(this)); });
    connect(m_download, &UpdateDownload::changed, this, &UpdateDownloadDialog::rebuild);
    // Fills the parts from the state before the start; it uses the ring, the label, the gap and
    // both buttons, so all of them must exist by now.
    rebuild();
    // The work starts once the dialog has been drawn.
    QTimer::singleShot(0, m_download, [download = m_download] { download->start(); });
}

// Safe to repeat at every change, since each part is set outright from the download's state. The
// dismiss button depends on failure alone and the web button on the page timer alone.
void UpdateDownloadDialog::rebuild()
{
    if (m_download->takeOpenPageOnce())
        m_download->openDownloadPage(navigationOf(this));
    m_ring->setPercent(m_download->percent());
    // The key is optional: without one the label is emptied and hidden, and the key is not
    // dereferenced.
    const auto &key = m_download->messageKey();
    m_message->setText(key ? translate(*key) : QString());
    m_message->setVisible(key.has_value());
    const bool pageOffered = !m_download->pageTimerRunning();
    m_dismiss->setVisible(m_download->failed());
    // The gap is needed only between two visible buttons: after a failure with the page timer
    // still running, the dismiss button stands alone without it.
    m_buttonGap->setVisible(m_download->failed() && pageOffered);
    m_webDownload->setVisible(pageOffered);
    // Parts may have appeared or gone, so the surrounding layout is told to ask for the size
    // again.
    updateGeometry();
}

// One stateless object serves every caller; it is made at the first call and the reference stays
// good until the program ends.
UpdateDialogs &kitUpdateDialogs()
{
    static KitUpdateDialogs dialogs;
    return dialogs;
}

}  // namespace mirrow::app
