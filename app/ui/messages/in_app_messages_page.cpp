#include "in_app_messages_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "api/messages/in_app_messages.h"
#include "api/session/user_model.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/identity/app_identity.h"
#include "core/logs/caught.h"
#include "core/router/navigator.h"
#include "core/router/store_providers.h"
#include "elided_text.h"
#include "in_app_message_detail.h"
#include "in_app_message_text.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/icon_view.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/shell/widgets/page_frame.h"

namespace mirrow::app {
namespace {

constexpr int kCardGap = 5;
constexpr int kDotSize = 8;
constexpr int kCardTitleSize = 15;
constexpr int kCardDateSize = 12;
constexpr int kPreviewSize = 13;
constexpr int kArrowSize = 18;
constexpr int kTitleGap = 8;
constexpr int kPreviewGap = 2;
constexpr int kPageInset = 12;
constexpr int kCardInset = 12;
// Secondary texts and the arrow are the text colour at 60 %.
constexpr double kQuietOpacity = 0.6;

QColor quiet()
{
    QColor colour = Skin::current().textColour();
    colour.setAlphaF(float(kQuietOpacity));
    return colour;
}

QFont sized(QFont font, int pixelSize, int weight = QFont::Normal)
{
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    return font;
}

// The unread mark: a dot in the accent colour, or nothing.
class UnreadDot : public QWidget {
public:
    explicit UnreadDot(QWidget *parent) : QWidget(parent) { setFixedSize(kDotSize, kDotSize); }
    void setUnread(bool unread)
    {
        m_unread = unread;
        setProperty("unread", unread);
        update();
    }
    bool unread() const { return m_unread; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_unread)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Skin::current().accent());
        painter.drawEllipse(rect());
    }

private:
    bool m_unread = false;
};

// A raised card that reports a click.
class MessageCard : public QFrame {
public:
    MessageCard(std::function<void()> onTap, QWidget *parent) : QFrame(parent), m_onTap(std::move(onTap))
    {
        setKitRole(this, "card");
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_onTap;
};

QString messageText(const QJsonObject &message, const char *key)
{
    const QJsonValue value = message.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

}  // namespace

InAppMessagesPage::InAppMessagesPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("inAppMessagesPage"));
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("inAppMessagesScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(kPageInset, kPageInset, kPageInset, kPageInset);
    m_column->setSpacing(kCardGap);
    scroll->setWidget(content);
    auto *frame = new PageFrame({.body = scroll, .titleText = translate(QStringLiteral("in_app_message_title"))});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
    // The account store is the one of the view tree the page is put into.
    QMetaObject::invokeMethod(
        this,
        [this] {
            load();
            build();
        },
        Qt::QueuedConnection);
}

InAppMessagesPage::~InAppMessagesPage() = default;

void InAppMessagesPage::load()
{
    m_users = readStore<UserModel>(this);
    if (!m_users)
        return;
    m_readMarks = m_users->inAppReadMeta();
    const QList<QJsonObject> stored = m_users->inAppMessages().value(AppIdentity::lang());
    for (QJsonObject message : stored) {
        const std::optional<QString> id = messageIdText(message);
        const bool read = id && m_readMarks.contains(*id);
        message.insert(QStringLiteral("read"), read);
        m_messages.append(message);
        if (!read && id)
            m_unreadIds.append(*id);
    }
}

void InAppMessagesPage::build()
{
    if (m_messages.isEmpty()) {
        auto *empty = plainLabel(translate(QStringLiteral("in_app_message_no_msg_label")));
        empty->setObjectName(QStringLiteral("inAppMessagesEmpty"));
        empty->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        empty->setStyleSheet(QStringLiteral("color:%1;").arg(Skin::current().textColour().name(QColor::HexArgb)));
        m_column->addWidget(empty);
        m_column->addStretch(1);
        return;
    }
    const QColor text = Skin::current().textColour();
    for (int i = 0; i < m_messages.size(); ++i) {
        const QJsonObject &message = m_messages[i];
        const std::optional<QString> id = messageIdText(message);
        const bool unread = id && m_unreadIds.contains(*id);
        auto *card = new MessageCard([this, i] { openMessage(i); }, nullptr);
        card->setObjectName(QStringLiteral("inAppMessage_%1").arg(i));
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(kCardInset, kCardInset, kCardInset, kCardInset);
        auto *dot = new UnreadDot(card);
        dot->setObjectName(QStringLiteral("unreadDot"));
        dot->setUnread(unread);
        m_dots.append(dot);
        row->addWidget(dot, 0, Qt::AlignTop);
        auto *lines = new QVBoxLayout;
        lines->setSpacing(kPreviewGap);
        auto *first = new QHBoxLayout;
        first->setSpacing(kTitleGap);
        auto *title = new ElidedText(plainMessageText(messageText(message, "title")), 1, card);
        title->setObjectName(QStringLiteral("messageTitle"));
        title->setFont(sized(title->font(), kCardTitleSize, unread ? QFont::Bold : QFont::DemiBold));
        title->setColour(text);
        first->addWidget(title, 1);
        auto *date = plainLabel(inAppMessageDate(message), card);
        date->setObjectName(QStringLiteral("messageDate"));
        date->setFont(sized(date->font(), kCardDateSize));
        date->setStyleSheet(QStringLiteral("color:%1;").arg(quiet().name(QColor::HexArgb)));
        first->addWidget(date);
        auto *arrow = new IconView(icons::kChevronRight, kArrowSize, quiet(), card);
        arrow->setMirrored(layoutDirection() == Qt::RightToLeft);
        first->addWidget(arrow);
        lines->addLayout(first);
        auto *preview = new ElidedText(plainMessageText(messageText(message, "message")), 2, card);
        preview->setObjectName(QStringLiteral("messagePreview"));
        preview->setFont(sized(preview->font(), kPreviewSize));
        preview->setColour(quiet());
        lines->addWidget(preview);
        row->addLayout(lines, 1);
        m_column->addWidget(card);
    }
    m_column->addStretch(1);
}

void InAppMessagesPage::openMessage(int index)
{
    if (index < 0 || index >= m_messages.size())
        return;
    detach(showDetail(m_messages[index]));
}

QCoro::Task<> InAppMessagesPage::showDetail(QJsonObject message)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    QPointer<InAppMessagesPage> self(this);
    PageSpec spec;
    spec.key = QStringLiteral("inAppMessageDetail");
    spec.state = RouteState::forLocation(QStringLiteral("/inAppMessage/detail"));
    spec.build = [message](Route *) { return new InAppMessageDetail(message); };
    AsyncResult<QVariant> closed;
    spec.result = closed;
    navigator->pushPage(spec);
    try {
        co_await closed;
    } catch (...) {
        logCaught(QStringLiteral("Showing a message's detail"));
    }
    // Read once its page was closed, and only while the list still stands: a navigation that removes the
    // list closes the detail page first, so the check waits until that navigation is over.
    if (!self)
        co_return;
    QTimer::singleShot(0, self, [self, message] {
        if (!self || !self->m_users || !self->isCurrentPage())
            return;
        const std::optional<QString> id = messageIdText(message);
        if (!id || !self->m_unreadIds.contains(*id))
            return;
        self->m_unreadIds.removeAll(*id);
        for (qsizetype i = 0; i < self->m_messages.size(); ++i)
            if (messageIdText(self->m_messages[i]) == id)
                static_cast<UnreadDot *>(self->m_dots[i])->setUnread(false);
        detach(markInAppMessageRead(*self->m_users, self->m_readMarks, message));
    });
}

bool InAppMessagesPage::isCurrentPage() const
{
    Route *route = Route::of(this);
    Navigator *navigator = Navigator::of(this);
    return route && navigator && navigator->topPage() == route;
}

}  // namespace mirrow::app
