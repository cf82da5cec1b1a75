/*
 * Shows a configured notice in a band of fixed height and opens a configured link when tapped.
 * `homeNoticeBar` makes the bar only if there is text. Mouse release and the activation keys both
 * end in `tapped`, and the handler connected in `homeNoticeBar` starts the coroutine that opens
 * the link.
 */
#include "home_notice_bar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "core/config/remote_config.h"
#include "core/guarded_scope.h"
#include "core/navigation/links.h"
#include "core/navigation/navigation.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/tree_navigation.h"
#include "ui/shell/widgets/notice_marquee.h"

namespace mirrow::app {
namespace {

// Bar geometry and look, logical pixels: a soft white band over the page.
constexpr int kHorizontalPaddingPx = 20;
constexpr int kVerticalPaddingPx = 10;
constexpr int kTextPx = 16;
// ARGB: alpha 0x3D is 61 of 255, so the white is about 24% opaque.
constexpr QRgb kBarFill = 0x3DFFFFFF;

// Both parameters are taken by value because the coroutine can outlive the caller's variables
// while it waits; the `QPointer` turns null if the bar is deleted.
QCoro::Task<> openNoticeLink(QString link, QPointer<QWidget> context)
{
    OpenLinkOptions options;
    options.context = context.data();
    options.type = QStringLiteral("launch_url_home_notice_bar");
    options.trust = LinkTrust::Service;
    co_await openLink(navigationOf(context), link, options);
}

}  // namespace

HomeNoticeBar::HomeNoticeBar(const QString &text, QWidget *parent)
    : QWidget(parent), m_marquee(new NoticeMarquee(text))
{
    setObjectName(QStringLiteral("homeNoticeBar"));
    setAccessibleName(text);
    setFixedHeight(kHeightPx);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    QFont font = m_marquee->font();
    font.setPixelSize(kTextPx);
    m_marquee->setFont(font);
    QPalette palette = m_marquee->palette();
    palette.setColor(QPalette::WindowText, Skin::current().textColour());
    m_marquee->setPalette(palette);
    // Lets clicks on the text reach the bar.
    m_marquee->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(kHorizontalPaddingPx, kVerticalPaddingPx, kHorizontalPaddingPx, kVerticalPaddingPx);
    layout->addWidget(m_marquee);
}

void HomeNoticeBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(kBarFill));
}

void HomeNoticeBar::mouseReleaseEvent(QMouseEvent *event)
{
    // Dragging off the bar before letting go cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
}

void HomeNoticeBar::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        emit tapped();
        // The base handler would ignore the key and so pass it on to the parent.
        return;
    }
    QWidget::keyPressEvent(event);
}

QWidget *homeNoticeBar(QWidget *parent)
{
    const QString text = RemoteConfig::instance().text(QStringLiteral("home_notice_bar"));
    if (text.isEmpty())
        return nullptr;
    auto *bar = new HomeNoticeBar(text, parent);
    QObject::connect(bar, &HomeNoticeBar::tapped, bar, [bar] {
        // Read at tap time, so a link changed after the bar was made is used; the text stays as it
        // was.
        const QString link = RemoteConfig::instance().text(QStringLiteral("home_notice_bar_link"));
        if (!link.isEmpty())
            detach(openNoticeLink(link, bar));
    });
    return bar;
}

}  // namespace mirrow::app
