#include "faq_page.h"

#include <algorithm>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "api/content/faq_top_sites.h"
#include "core/config/remote_config.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/navigation/links.h"
#include "core/navigation/navigation.h"
#include "ui/shell/skin/button_styles.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/tree_navigation.h"
#include "ui/shell/widgets/html_content_view.h"
#include "ui/shell/widgets/html_content_view_style.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/shell/widgets/page_frame.h"
#include "ui/shell/widgets/shown_items.h"

namespace mirrow::app {
namespace {

const QString kExpanded = QStringLiteral("expanded");
constexpr int kCategoryGap = 24;  // px after a category
constexpr int kAnswerPadding = 25;  // px above and below an answer
constexpr int kTitleSize = 15;      // px
constexpr int kHeaderPadding = 12;  // px above and below a title
constexpr int kTileHintWidth = 400;  // px

QVariantMap itemMap(const QVariant &value)
{
    return value.typeId() == QMetaType::QJsonObject ? value.toJsonObject().toVariantMap() : value.toMap();
}

bool flagText(const QVariant &value)
{
    const QString text = value.toString().toLower();
    return text == QLatin1String("true") || text == QLatin1String("1") || text == QLatin1String("on");
}

QColor expandedTint(const Skin &skin)
{
    QColor tint = skin.accent();
    tint.setAlpha(dynamic_cast<const AliasSkin *>(&skin) ? 26 : 38);
    return tint;
}

QCoro::Task<> openFaqLink(QPointer<QWidget> context, QString link, QString event)
{
    OpenLinkOptions options;
    options.context = context;
    options.type = std::move(event);
    // A link of the service's content: launched outside only as a web or mail address; in the app it may
    // open only what outside links may, never an action.
    options.trust = LinkTrust::ConfiguredForOutside;
    co_await openLink(navigationOf(context), std::move(link), options);
}

}  // namespace

FaqPageArgs FaqPageArgs::fromRouteParameters(const QVariantMap &parameters)
{
    FaqPageArgs args;
    const QVariant title = parameters.value(QStringLiteral("title"));
    if (title.isValid() && !title.isNull())
        args.title = title.toString();
    args.contain = flagText(parameters.value(QStringLiteral("contain")));
    return args;
}

QVariantMap withFaqMatches(QVariantMap categories, const FaqPageArgs &args)
{
    const QString wanted = args.title.value_or(QString()).toLower();
    for (auto category = categories.begin(); category != categories.end(); ++category) {
        QVariantList items = category.value().toList();
        for (QVariant &entry : items) {
            QVariantMap item = itemMap(entry);
            const QString title = item.value(QStringLiteral("title")).toString().toLower();
            const bool match = args.title && (title == wanted || (args.contain && title.contains(wanted)));
            if (match)
                item.insert(kExpanded, true);
            else
                item.remove(kExpanded);
            entry = item;
        }
        category.value() = items;
    }
    return categories;
}

FaqTile::FaqTile(const QVariantMap &item, std::function<void(bool)> onToggled, QWidget *parent)
    : QWidget(parent), m_item(item), m_title(item.value(QStringLiteral("title")).toString()),
      m_onToggled(std::move(onToggled))
{
    setObjectName(QStringLiteral("faqTile"));
    // The title font comes from the list (one font for all its questions, not one resolved per question).
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(m_title);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setExpanded(item.value(kExpanded).toBool());
}

int FaqTile::headerHeight() const { return fontMetrics().height() + 2 * kHeaderPadding; }

QRect FaqTile::headerRect() const { return QRect(0, 0, width(), headerHeight()); }

QSize FaqTile::sizeHint() const { return QSize(kTileHintWidth, heightForWidth(kTileHintWidth)); }

int FaqTile::heightForWidth(int width) const
{
    if (!m_expanded || !m_body)
        return headerHeight();
    return headerHeight() + m_body->layout()->totalHeightForWidth(width);
}

void FaqTile::paintEvent(QPaintEvent *)
{
    const Skin &skin = Skin::current();
    QPainter painter(this);
    if (m_expanded)
        painter.fillRect(rect(), expandedTint(skin));
    // The line as a one-pixel fill: a stroked line goes through the rasteriser, which hands every line of
    // a frame to worker threads and waits for them, far dearer than the line itself.
    painter.fillRect(QRect(16, 0, std::max(0, width() - 32), 1), kDividerColour);
    painter.setPen(skin.textColour());
    painter.setFont(font());
    painter.drawText(headerRect().adjusted(16, 0, -16, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     fontMetrics().elidedText(m_title, Qt::ElideRight, width() - 32));
}

void FaqTile::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && headerRect().contains(event->position().toPoint())) {
        toggle();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void FaqTile::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        toggle();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FaqTile::toggle()
{
    setExpanded(!m_expanded);
    if (m_onToggled)
        m_onToggled(m_expanded);
}

void FaqTile::buildAnswer()
{
    const Skin &skin = Skin::current();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, headerHeight(), 0, 0);
    m_body = new QWidget(this);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(16, 0, 16, 8);
    outer->addWidget(m_body);
    const QString appContent = m_item.value(QStringLiteral("field_app_content")).toString();
    const QString answer = !appContent.isEmpty() ? appContent : m_item.value(QStringLiteral("body")).toString();
    HtmlStyleSheet styles = htmlBodyStyle(skin.textColour(), 16, 1.38);
    styles.first().second.padding.top = kAnswerPadding;
    styles.first().second.padding.bottom = kAnswerPadding;
    styles.first().second.margin = HtmlSides::all(0);
    m_answer = new HtmlContentView(answer, styles, false, m_body);
    m_answer->setObjectName(QStringLiteral("faqAnswer"));
    column->addWidget(m_answer);
    const QVariant links = m_item.value(QStringLiteral("field_links"));
    const QVariantList entries = links.typeId() == QMetaType::QJsonArray ? links.toJsonArray().toVariantList() : links.toList();
    for (const QVariant &entry : entries) {
        // Entries that are no map, or have no title, have no button.
        if (entry.typeId() != QMetaType::QVariantMap && entry.typeId() != QMetaType::QJsonObject)
            continue;
        const QVariantMap link = itemMap(entry);
        const QString title = link.value(QStringLiteral("title")).toString();
        if (title.isEmpty())
            continue;
        auto *button = new QPushButton(title, m_body);
        button->setObjectName(QStringLiteral("faqLink"));
        applyButtonStyle(button, ButtonStyleName::Outlined);
        const QString uri = link.value(QStringLiteral("uri")).toString();
        QPointer<QWidget> self(this);
        connect(button, &QPushButton::clicked, this, [self, uri] {
            if (self)
                detach(openFaqLink(self, uri, QStringLiteral("launch_url_faq")));
        });
        column->addWidget(button);
        m_links.append(button);
    }
}

void FaqTile::setExpanded(bool expanded)
{
    m_expanded = expanded;
    if (expanded && !m_body)
        buildAnswer();
    if (m_body)
        m_body->setVisible(expanded);
    updateGeometry();
    update();
}

FaqPage::FaqPage(FaqPageArgs args, QWidget *parent) : QWidget(parent), m_args(std::move(args))
{
    setObjectName(QStringLiteral("FaqPage"));
}

QList<FaqTile *> FaqPage::tiles() const
{
    // The list drawn now; a replaced one waits hidden for its deletion.
    return m_list ? m_list->findChildren<FaqTile *>() : QList<FaqTile *>();
}

void FaqPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    auto *area = new QScrollArea;
    m_area = area;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(area);
    content->setObjectName(QStringLiteral("faqContent"));
    // Transparent through the palette, not a style sheet: a sheet here would style every question of the
    // list through the style-sheet engine as it is shown.
    area->viewport()->setAutoFillBackground(false);
    auto *outer = new QVBoxLayout(content);
    outer->setContentsMargins(0, 8, 0, 16);
    outer->setSpacing(0);
    m_status = new QVBoxLayout;
    m_status->setSpacing(0);
    outer->addLayout(m_status);
    m_column = new QVBoxLayout;
    m_column->setSpacing(0);
    outer->addLayout(m_column);
    outer->addStretch(1);
    area->setWidget(content);
    // After setWidget, which turns the fill on.
    content->setAutoFillBackground(false);
    PageFrameConfig config;
    config.body = area;
    config.titleText = translate(QStringLiteral("faq_title"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PageFrame(std::move(config), this));
    // A language switch shows that language's FAQ as loaded, without loading.
    connect(&localeModelOf(this), &Listenable::changed, this, [this] {
        rebuildStatus();
        rebuildList();
    });
    m_loading = true;
    rebuildStatus();
    rebuildList();
    detach(load());
    detach(checkMoreLink());
}

QVariantMap FaqPage::categories() const
{
    LocaleModel &locale = localeModelOf(this);
    return locale.faqs().value(locale.language());
}

QCoro::Task<> FaqPage::load()
{
    QPointer<FaqPage> self(this);
    co_await refreshFaq(localeModelOf(this));
    if (!self)
        co_return;
    LocaleModel &locale = localeModelOf(this);
    const QVariantMap matched = withFaqMatches(categories(), m_args);
    locale.setFaqs(locale.language(), matched);
    m_loading = false;
    rebuildStatus();
    // The asked question opens also when the FAQ was loaded before: the tiles already drawn take the new
    // flags, and a load that brought other questions draws the list anew.
    QList<FaqTile *> drawn = tiles();
    QList<bool> flags;
    for (const QVariant &items : matched)
        for (const QVariant &item : items.toList())
            flags.append(itemMap(item).value(kExpanded).toBool());
    if (drawn.size() != flags.size() || m_builtKeys != matched.keys()) {
        rebuildList();
        co_return;
    }
    for (int i = 0; i < drawn.size(); ++i)
        if (drawn[i]->expanded() != flags[i])
            drawn[i]->setExpanded(flags[i]);
}

QCoro::Task<> FaqPage::refreshForced()
{
    QPointer<FaqPage> self(this);
    m_loading = true;
    rebuildStatus();
    co_await refreshFaq(localeModelOf(this), true);
    if (!self)
        co_return;
    m_loading = false;
    rebuildStatus();
    rebuildList();
}

QCoro::Task<> FaqPage::checkMoreLink()
{
    QPointer<FaqPage> self(this);
    const QString link = RemoteConfig::instance().text(QStringLiteral("faq_link"));
    const bool opens = !link.isEmpty() && co_await canOpenLink(link);
    if (!self)
        co_return;
    m_moreOpens = opens;
    rebuildStatus();
}

void FaqPage::storeExpanded(const QString &category, int index, bool expanded)
{
    LocaleModel &locale = localeModelOf(this);
    QVariantMap all = categories();
    QVariantList items = all.value(category).toList();
    if (index < 0 || index >= items.size())
        return;
    QVariantMap item = itemMap(items.at(index));
    item.insert(kExpanded, expanded);
    items[index] = item;
    all.insert(category, items);
    locale.setFaqs(locale.language(), all);
}

void FaqPage::rebuildStatus()
{
    if (!m_status)
        return;
    clearLayout(m_status, true);
    m_more = nullptr;
    m_refresh = nullptr;
    const Skin &skin = Skin::current();
    QWidget *content = m_status->parentWidget();
    if (m_loading) {
        m_status->addWidget(thinProgressBar(content));
        return;
    }
    const QString moreText = translate(QStringLiteral("faq_more"), QString());
    if (m_moreOpens && !moreText.isEmpty()) {
        m_more = new QPushButton(moreText, content);
        m_more->setObjectName(QStringLiteral("faqMore"));
        applyButtonStyle(m_more, ButtonStyleName::Card);
        QPointer<QWidget> self(this);
        connect(m_more, &QPushButton::clicked, this, [self] {
            if (self)
                detach(openFaqLink(self, RemoteConfig::instance().text(QStringLiteral("faq_link")),
                                   QStringLiteral("launch_url_faq_more")));
        });
        auto *row = new QHBoxLayout;
        row->setContentsMargins(16, 0, 16, 8);
        row->addStretch(1);
        row->addWidget(m_more);
        m_status->addLayout(row);
    }
    if (categories().isEmpty()) {
        QLabel *empty = plainLabel(translate(QStringLiteral("empty_content")), content);
        empty->setObjectName(QStringLiteral("faqEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setContentsMargins(16, 40, 16, 12);
        empty->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(skin.textColour())));
        m_status->addWidget(empty);
        m_refresh = new QPushButton(translate(QStringLiteral("refresh")), content);
        m_refresh->setObjectName(QStringLiteral("faqRefresh"));
        applyButtonStyle(m_refresh, ButtonStyleName::Card);
        connect(m_refresh, &QPushButton::clicked, this, [this] { detach(refreshForced()); });
        m_status->addWidget(m_refresh, 0, Qt::AlignHCenter);
    }
}

void FaqPage::rebuildList()
{
    if (!m_column)
        return;
    clearLayout(m_column, true);
    const Skin &skin = Skin::current();
    // Built apart and shown once whole: questions added one by one to a shown page would each lay it out.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("faqList"));
    content->setFont(textFont(kTitleSize, true));
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    const QVariantMap all = categories();
    m_builtKeys = all.keys();
    QPalette headingPalette = content->palette();
    headingPalette.setColor(QPalette::WindowText, skin.accent());
    // Questions past the cap are left out with their categories (the list is one widget per question).
    qsizetype shown = 0;
    for (auto category = all.cbegin(); category != all.cend() && shown < kMostItemsShown; ++category) {
        // The content reader hands categories over as plain text (their markup stripped): a label draws them,
        // a rich-text document per heading would cost the first frame more than all the questions.
        QLabel *title = plainLabel(category.key(), content);
        title->setObjectName(QStringLiteral("faqCategory"));
        title->setAlignment(Qt::AlignHCenter);
        title->setWordWrap(true);
        title->setFont(textFont(20));
        title->setContentsMargins(16, 8, 16, 0);
        title->setPalette(headingPalette);
        list->addWidget(title);
        list->addSpacing(8);
        const QVariantList listed = category.value().toList();
        const QVariantList items = listed.first(std::min(listed.size(), kMostItemsShown - shown));
        shown += items.size();
        for (int i = 0; i < items.size(); ++i) {
            const QString key = category.key();
            list->addWidget(new FaqTile(itemMap(items.at(i)),
                                            [this, key, i](bool expanded) { storeExpanded(key, i, expanded); }, content));
        }
        list->addSpacing(kCategoryGap);
    }
    m_column->addWidget(content);
    m_list = content;
    // The scroll area sizes its content only when its posted layout request comes; a frame painted before
    // it would squeeze every question into the visible height and paint all of them. Shown and sized now,
    // the first frame lays out and paints only the questions in sight.
    content->show();
    if (m_area) {
        QEvent request(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(m_area, &request);
    }
}

}  // namespace mirrow::app
