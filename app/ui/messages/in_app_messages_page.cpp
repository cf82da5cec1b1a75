/*
 * Lists the messages as cards built on demand and marks a message read after its detail page has
 * closed. The constructor only sets up the frame and queues load and then build, which need the
 * page to be in its view tree. From then on the list view asks makeCard for rows by index, and a
 * tap goes through openMessage to the showDetail coroutine. Cards refer to messages by index, so
 * m_messages must not change after load; what changes is m_readMarks, which each newly built card
 * consults for its dot.
 */
#include "in_app_messages_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>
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
#include "ui/shell/widgets/pooled_rows_view.h"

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
// The message a card shows, by its place in the list.
constexpr const char *kRowIndex = "messageIndex";

QColor quiet()
{
    QColor colour = Skin::current().textColour();
    colour.setAlphaF(float(kQuietOpacity));
    return colour;
}

// Works on a copy of the widget's own font, so the family and other traits stay. The weight is on
// Qt's scale, where Normal is 400 and Bold 700.
QFont sized(QFont font, int pixelSize, int weight = QFont::Normal)
{
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    return font;
}

// The unread mark: a dot in the accent colour, or nothing.
class UnreadDot : public QWidget {
public:
    // The size is fixed for read messages too, so the texts beside the dot do not shift when it
    // goes out.
    explicit UnreadDot(QWidget *parent) : QWidget(parent) { setFixedSize(kDotSize, kDotSize); }
    void setUnread(bool unread)
    {
        m_unread = unread;
        // The member drives the painting; the dynamic property makes the same state readable by
        // name, without knowing the class.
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
        // Without a pen, the filled circle stays within the widget's 8 by 8 pixels.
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
        // The card that was pressed also gets the release, even when the pointer has left it. The
        // position test makes that a cancelled tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
        // The card is still used after the callback, so the callback must not delete it directly.
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_onTap;
};

// A missing or non-string field gives an empty text, so the card is built all the same.
QString messageText(const QJsonObject &message, const char *key)
{
    const QJsonValue value = message.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

}  // namespace

InAppMessagesPage::InAppMessagesPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("inAppMessagesPage"));
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    m_list = new PooledRowsView;
    m_list->setObjectName(QStringLiteral("inAppMessagesScroll"));
    m_list->setRowMargins(QMargins(kPageInset, kPageInset, kPageInset, kPageInset));
    m_list->setSpacing(kCardGap);
    // No card is made at this point; the first ones come when build has run.
    m_list->setRowMaker([this](int index) { return makeCard(index); });
    column->addWidget(m_list, 1);
    m_empty = plainLabel(translate(QStringLiteral("in_app_message_no_msg_label")));
    m_empty->setObjectName(QStringLiteral("inAppMessagesEmpty"));
    m_empty->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_empty->setContentsMargins(kPageInset, kPageInset, kPageInset, kPageInset);
    // The list and this label share the column, and build leaves just one of them visible, which
    // then gets the full height.
    m_empty->hide();
    column->addWidget(m_empty, 1);
    auto *frame = new PageFrame({.body = body, .titleText = translate(QStringLiteral("in_app_message_title"))});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
    // The account store is the one of the view tree the page is put into.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The call is tied to the page and is dropped if the page is deleted first. The order
            // matters: build reads the messages that load fetched.
            load();
            build();
        },
        Qt::QueuedConnection);
}

InAppMessagesPage::~InAppMessagesPage() = default;

// Without a store, the messages and marks stay empty and build shows the empty text.
void InAppMessagesPage::load()
{
    m_users = readStore<UserModel>(this);
    if (!m_users)
        return;
    m_readMarks = m_users->inAppReadMeta();
    // The store's own list, shared rather than copied: what is read is kept beside it.
    m_messages = m_users->inAppMessages().value(AppIdentity::lang());
}

// A message without an id can't be found among the marks, so it counts as read and shows no dot.
bool InAppMessagesPage::isUnread(const QJsonObject &message) const
{
    const std::optional<QString> id = messageIdText(message);
    return id && !m_readMarks.contains(*id);
}

// The set finds repeated ids quickly while the list keeps the order: ids 7, 7, 9 and 4 with 9
// already read give 7 and 4.
QStringList InAppMessagesPage::unreadIds() const
{
    QStringList ids;
    QSet<QString> listed;
    for (const QJsonObject &message : m_messages) {
        const std::optional<QString> id = messageIdText(message);
        if (id && !m_readMarks.contains(*id) && !listed.contains(*id)) {
            ids.append(*id);
            listed.insert(*id);
        }
    }
    return ids;
}

void InAppMessagesPage::build()
{
    // The early return also protects cardHeight, which builds card 0 and so needs at least one
    // message.
    if (m_messages.isEmpty()) {
        m_empty->setStyleSheet(QStringLiteral("color:%1;").arg(Skin::current().textColour().name(QColor::HexArgb)));
        m_list->hide();
        m_empty->show();
        return;
    }
    // One sheet for every date, parsed once: a sheet of each card's own would be parsed at each scroll step.
    m_list->setStyleSheet(QStringLiteral("QLabel#messageDate { color: %1; }").arg(quiet().name(QColor::HexArgb)));
    m_list->setRowHeight(cardHeight());
    m_list->reset(int(m_messages.size()));
}

int InAppMessagesPage::cardHeight()
{
    // Measured on a card of the page's own tree, so the kit's card style (its border) counts; the one-line
    // preview it is built with gets its second line added.
    QWidget *probe = makeCard(0);
    probe->setParent(m_list->viewport());
    // Qt applies style sheets and inherited fonts when a widget is polished, normally at its first
    // show. The probe is never shown, so it and all its descendants are polished by hand before
    // their sizes are asked for.
    probe->ensurePolished();
    for (QWidget *child : probe->findChildren<QWidget *>())
        child->ensurePolished();
    auto *preview = probe->findChild<ElidedText *>(QStringLiteral("messagePreview"));
    // The preview's one-line hint is swapped for two full lines: a card of 70 pixels with a
    // preview of 16 and a line spacing of 16 gives 70 - 16 + 32 = 86.
    const int height = probe->sizeHint().height() - (preview ? preview->sizeHint().height() : 0) +
                       (preview ? 2 * QFontMetrics(preview->font()).lineSpacing() : 0);
    // Deleted at once, so the probe is gone from the viewport before the real rows are set up.
    delete probe;
    return height;
}

// The card is returned without a parent, and the caller takes it over. The index must be valid, as
// it is not checked here.
QWidget *InAppMessagesPage::makeCard(int i)
{
    const QColor text = Skin::current().textColour();
    const QJsonObject &message = m_messages[i];
    const bool unread = isUnread(message);
    auto *card = new MessageCard([this, i] { openMessage(i); }, nullptr);
    card->setObjectName(QStringLiteral("inAppMessage_%1").arg(i));
    // This is how showDetail gets from a card on screen back to its message.
    card->setProperty(kRowIndex, i);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(kCardInset, kCardInset, kCardInset, kCardInset);
    auto *dot = new UnreadDot(card);
    dot->setObjectName(QStringLiteral("unreadDot"));
    dot->setUnread(unread);
    row->addWidget(dot, 0, Qt::AlignTop);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(kPreviewGap);
    auto *first = new QHBoxLayout;
    first->setSpacing(kTitleGap);
    auto *title = new ElidedText(plainMessageText(messageText(message, "title")), 1, card);
    title->setObjectName(QStringLiteral("messageTitle"));
    // Read titles are still heavier than the preview, at 600 against 700 for unread ones. Setting
    // the font also makes the text drop its cached layout.
    title->setFont(sized(title->font(), kCardTitleSize, unread ? QFont::Bold : QFont::DemiBold));
    title->setColour(text);
    // The title alone stretches: date and arrow keep their natural width, and a long title is cut
    // with an ellipsis.
    first->addWidget(title, 1);
    auto *date = plainLabel(inAppMessageDate(message), card);
    // The sheet that build sets on the list selects the label by this name; under another name the
    // date would lose its quiet colour.
    date->setObjectName(QStringLiteral("messageDate"));
    date->setFont(sized(date->font(), kCardDateSize));
    first->addWidget(date);
    auto *arrow = new IconView(icons::kChevronRight, kArrowSize, quiet(), card);
    arrow->setMirrored(layoutDirection() == Qt::RightToLeft);
    first->addWidget(arrow);
    lines->addLayout(first);
    // The limit of two lines has to match the two line spacings in cardHeight, which finds this
    // widget by its object name.
    auto *preview = new ElidedText(plainMessageText(messageText(message, "message")), 2, card);
    preview->setObjectName(QStringLiteral("messagePreview"));
    preview->setFont(sized(preview->font(), kPreviewSize));
    preview->setColour(quiet());
    lines->addWidget(preview);
    // A one-line preview leaves its card's room for a second line below it.
    lines->addStretch(1);
    row->addLayout(lines, 1);
    return card;
}

// An index outside the list is ignored. The call returns without waiting for the detail page to
// close.
void InAppMessagesPage::openMessage(int index)
{
    if (index < 0 || index >= m_messages.size())
        return;
    detach(showDetail(m_messages[index]));
}

// The message is taken by value, since the coroutine goes on after its caller has returned and
// can't rely on a reference into the list.
QCoro::Task<> InAppMessagesPage::showDetail(QJsonObject message)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    // The page may be destroyed while the detail is open, so after the wait it is reached through
    // this pointer only.
    QPointer<InAppMessagesPage> self(this);
    PageSpec spec;
    spec.key = QStringLiteral("inAppMessageDetail");
    spec.state = RouteState::forLocation(QStringLiteral("/inAppMessage/detail"));
    spec.build = [message](Route *) { return new InAppMessageDetail(message); };
    AsyncResult<QVariant> closed;
    // Copies of the result share one state, so the wait below ends when the navigator resolves the
    // copy it was given.
    spec.result = closed;
    navigator->pushPage(spec);
    try {
        co_await closed;
    } catch (...) {
        // A failure is logged and the flow goes on, so the message can still be marked as read.
        logCaught(QStringLiteral("Showing a message's detail"));
    }
    // Read once its page was closed, and only while the list still stands: a navigation that removes the
    // list closes the detail page first, so the check waits until that navigation is over.
    if (!self)
        co_return;
    QTimer::singleShot(0, self, [self, message] {
        // Everything is tested again because this runs a turn later: page or store may be gone by
        // then, or another page may be on top.
        if (!self || !self->m_users || !self->isCurrentPage())
            return;
        if (!self->isUnread(message))
            return;
        // The id is certain to exist here, as isUnread requires one, so cards without an id can't
        // match. Comparing ids and not indexes also clears the dot on every visible card that
        // repeats this id.
        const std::optional<QString> id = messageIdText(message);
        // The marks take it at once; the cards built now lose their dot, those built later read the marks.
        for (QWidget *card : self->m_list->rowWidgets())
            if (auto *dot = card->findChild<UnreadDot *>(QStringLiteral("unreadDot"));
                dot && messageIdText(self->m_messages[card->property(kRowIndex).toInt()]) == id)
                dot->setUnread(false);
        detach(markInAppMessageRead(*self->m_users, self->m_readMarks, message));
    });
}

// A page outside any route or navigator is not current.
bool InAppMessagesPage::isCurrentPage() const
{
    Route *route = Route::of(this);
    Navigator *navigator = Navigator::of(this);
    return route && navigator && navigator->topPage() == route;
}

}  // namespace mirrow::app
