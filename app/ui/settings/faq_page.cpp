/*
 * Shows the questions and answers of the current language as categories of tiles that open and
 * close. The data lives in the locale model as nested variant maps, and the open state of a
 * question is kept there too, as an extra entry in its item. The first show event builds the
 * frame, draws a progress bar and starts two coroutines, one for the content and one for the
 * "more" link; each finishes by calling rebuild(), which draws the column afresh from the model. A
 * tile reports a click back through its callback to storeExpanded(), so the next redraw creates it
 * in the same state.
 */
#include "faq_page.h"

#include <QHBoxLayout>
#include <QLabel>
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
#include "ui/shell/skin/button_styles.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/html_content_view.h"
#include "ui/shell/widgets/html_content_view_style.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/shell/widgets/page_frame.h"

namespace mirrow::app {
namespace {

// Sits among the item's content fields. withFaqMatches() sets or removes it, storeExpanded()
// updates it and the tile's constructor reads it; an item without it starts closed.
const QString kExpanded = QStringLiteral("expanded");
constexpr int kCategoryGap = 24;  // px after a category
constexpr int kAnswerPadding = 25;  // px above and below an answer

// An item may arrive as a JSON object or as a variant map. A value that is neither becomes an
// empty map, so callers read empty texts instead of having to handle an error.
QVariantMap itemMap(const QVariant &value)
{
    return value.typeId() == QMetaType::QJsonObject ? value.toJsonObject().toVariantMap() : value.toMap();
}

// Works on the text form, so the boolean true, the number 1 and the text "ON" all count as set. A
// missing parameter gives an empty text and so false, as does any other word, such as "yes".
bool flagText(const QVariant &value)
{
    const QString text = value.toString().toLower();
    return text == QLatin1String("true") || text == QLatin1String("1") || text == QLatin1String("on");
}

QColor expandedTint(const Skin &skin)
{
    QColor tint = skin.accent();
    // Alpha runs to 255, so the accent is laid on at about 10% for an AliasSkin (26) and about 15%
    // for the others (38).
    tint.setAlpha(dynamic_cast<const AliasSkin *>(&skin) ? 26 : 38);
    return tint;
}

// The arguments are taken by value because callers detach the coroutine: its frame must own the
// link and the event name after the click handler has returned. The QPointer turns null if the
// widget goes meanwhile.
QCoro::Task<> openFaqLink(QPointer<QWidget> context, QString link, QString event)
{
    OpenLinkOptions options;
    options.context = context;
    options.type = std::move(event);
    // A link of the service's content: launched outside only as a web or mail address; in the app it may
    // open only what outside links may, never an action.
    options.trust = LinkTrust::ConfiguredForOutside;
    co_await openLink(std::move(link), options);
}

}  // namespace

// The title stays unset when the parameter is absent or null, and withFaqMatches() takes that as
// no question asked for. A title that is present but empty is still set.
FaqPageArgs FaqPageArgs::fromRouteParameters(const QVariantMap &parameters)
{
    FaqPageArgs args;
    const QVariant title = parameters.value(QStringLiteral("title"));
    if (title.isValid() && !title.isNull())
        args.title = title.toString();
    args.contain = flagText(parameters.value(QStringLiteral("contain")));
    return args;
}

// Rewrites the open flag of every item: a match gets it and the rest lose it, so whatever was
// opened by hand before is closed again. Letter case is ignored. With the title "vpn", an item
// "What is a VPN?" matches if contain is set; without contain, only an item titled exactly "VPN"
// in any case does.
QVariantMap withFaqMatches(QVariantMap categories, const FaqPageArgs &args)
{
    const QString wanted = args.title.value_or(QString()).toLower();
    for (auto category = categories.begin(); category != categories.end(); ++category) {
        QVariantList items = category.value().toList();
        for (QVariant &entry : items) {
            QVariantMap item = itemMap(entry);
            const QString title = item.value(QStringLiteral("title")).toString().toLower();
            // args.title is tested first because an unset title has become an empty text in
            // wanted, which every title contains.
            const bool match = args.title && (title == wanted || (args.contain && title.contains(wanted)));
            if (match)
                item.insert(kExpanded, true);
            else
                item.remove(kExpanded);
            // item is a copy, so it has to be put back into the list. This also turns an entry
            // that came as a JSON object into a variant map.
            entry = item;
        }
        // toList() gave a copy as well; without this assignment the flags would be lost with it.
        category.value() = items;
    }
    return categories;
}

// The header and the layout must exist before the closing setExpanded() call, since an item that
// starts open builds its answer at once and appends it below the header.
FaqTile::FaqTile(const QVariantMap &item, std::function<void(bool)> onToggled, QWidget *parent)
    : QFrame(parent), m_item(item), m_onToggled(std::move(onToggled))
{
    setObjectName(QStringLiteral("faqTile"));
    const Skin &skin = Skin::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new QPushButton(item.value(QStringLiteral("title")).toString(), this);
    m_header->setObjectName(QStringLiteral("faqTitle"));
    m_header->setFont(textFont(15, true));
    m_header->setCursor(Qt::PointingHandCursor);
    m_header->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 12px 16px; border: none; color: %1;"
                                           " background: transparent; }")
                                .arg(cssColour(skin.textColour())));
    // The state flips before the callback runs, so the callback receives the new state. It is
    // called from here and not from setExpanded(), which keeps the initial call in the constructor
    // from being reported as a click. An empty callback is allowed.
    connect(m_header, &QPushButton::clicked, this, [this] {
        setExpanded(!m_expanded);
        if (m_onToggled)
            m_onToggled(m_expanded);
    });
    column->addWidget(m_header);
    setExpanded(item.value(kExpanded).toBool());
}

// Runs at most once for a tile, from setExpanded() when m_body is still null. It reads m_item, the
// copy kept by the constructor, so later changes in the model do not reach an existing tile.
void FaqTile::buildAnswer()
{
    const Skin &skin = Skin::current();
    m_body = new QWidget(this);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(16, 0, 16, 8);
    const QString appContent = m_item.value(QStringLiteral("field_app_content")).toString();
    // The text written for the app wins; the general body is used only when that one is missing or
    // empty.
    const QString answer = !appContent.isEmpty() ? appContent : m_item.value(QStringLiteral("body")).toString();
    HtmlStyleSheet styles = htmlBodyStyle(skin.textColour(), 16, 1.38);
    // Changes the first rule of the sheet in place, which relies on htmlBodyStyle() returning at
    // least one rule. The answer's space above and below comes from padding alone, as the margin
    // is set to zero.
    styles.first().second.padding.top = kAnswerPadding;
    styles.first().second.padding.bottom = kAnswerPadding;
    styles.first().second.margin = HtmlSides::all(0);
    m_answer = new HtmlContentView(answer, styles, false, m_body);
    m_answer->setObjectName(QStringLiteral("faqAnswer"));
    column->addWidget(m_answer);
    const QVariant links = m_item.value(QStringLiteral("field_links"));
    // As with the items, the list may be a JSON array or a variant list. A missing field gives an
    // empty list and therefore no buttons.
    QVariantList entries = links.typeId() == QMetaType::QJsonArray ? links.toJsonArray().toVariantList() : links.toList();
    for (const QVariant &entry : entries) {
        const QVariantMap link = itemMap(entry);
        const QString title = link.value(QStringLiteral("title")).toString();
        // Plain values in the list are skipped, because only an object can carry a title and an
        // address.
        if (entry.typeId() != QMetaType::QVariantMap && entry.typeId() != QMetaType::QJsonObject)
            continue;
        // A link without a title would be a button with nothing to read on it.
        if (title.isEmpty())
            continue;
        auto *button = new QPushButton(title, m_body);
        button->setObjectName(QStringLiteral("faqLink"));
        applyButtonStyle(button, ButtonStyleName::Outlined);
        const QString uri = link.value(QStringLiteral("uri")).toString();
        // The connection already ends with the tile, but the coroutine started by the click can
        // outlive it. It is therefore handed this guarded pointer and not the bare one.
        QPointer<QWidget> self(this);
        connect(button, &QPushButton::clicked, this, [self, uri] {
            if (self)
                detach(openFaqLink(self, uri, QStringLiteral("launch_url_faq")));
        });
        column->addWidget(button);
        m_links.append(button);
    }
    // layout() is the column set in the constructor with the header already in it, so the answer
    // lands underneath.
    layout()->addWidget(m_body);
}

// Closing only hides the answer. The widget is kept, so opening the tile again shows the same one
// without parsing its HTML a second time.
void FaqTile::setExpanded(bool expanded)
{
    m_expanded = expanded;
    // A closed question lays out no answer: a long FAQ opens with its titles only.
    if (expanded && !m_body)
        buildAnswer();
    if (m_body)
        m_body->setVisible(expanded);
    // The selector names the tile itself, so its children do not take on the background; it
    // depends on the object name given in the constructor. An empty sheet removes the tint on
    // closing.
    setStyleSheet(expanded ? QStringLiteral("#faqTile { background: %1; }").arg(cssColour(expandedTint(Skin::current())))
                           : QString());
}

// Builds no content yet: that waits for the first show event, and until then m_column is null.
FaqPage::FaqPage(FaqPageArgs args, QWidget *parent) : QWidget(parent), m_args(std::move(args))
{
    setObjectName(QStringLiteral("FaqPage"));
}

QList<FaqTile *> FaqPage::tiles() const
{
    QList<FaqTile *> shown;
    // isHidden() looks at the tile's own state, so one that is merely scrolled out of view, or
    // whose page is not on the screen, can still be counted.
    for (FaqTile *tile : findChildren<FaqTile *>())
        if (!tile->isHidden())
            shown.append(tile);
    return shown;
}

// Qt sends this each time the page appears, so m_started limits the building, the subscription and
// the loading to the first time.
void FaqPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    auto *area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(area);
    content->setObjectName(QStringLiteral("faqContent"));
    area->setStyleSheet(QStringLiteral("QScrollArea, QWidget#faqContent { background: transparent; }"));
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 8, 0, 16);
    m_column->setSpacing(0);
    area->setWidget(content);
    PageFrameConfig config;
    config.body = area;
    config.titleText = translate(QStringLiteral("faq_title"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PageFrame(std::move(config), this));
    // A language switch shows that language's FAQ as loaded, without loading.
    connect(&localeModelOf(this), &Listenable::changed, this, &FaqPage::rebuild);
    // Set before the first rebuild(), or the page would briefly show the text for an empty FAQ
    // while the content is still being fetched.
    m_loading = true;
    rebuild();
    // The two may finish in either order. If the link check ends first, its redraw still finds
    // m_loading set and keeps the progress bar; the button then appears with the redraw at the end
    // of load().
    detach(load());
    detach(checkMoreLink());
}

// A language with nothing stored yields an empty map, which rebuild() shows as the empty state
// once loading is over.
QVariantMap FaqPage::categories() const
{
    LocaleModel &locale = localeModelOf(this);
    return locale.faqs().value(locale.language());
}

QCoro::Task<> FaqPage::load()
{
    QPointer<FaqPage> self(this);
    co_await refreshFaq(localeModelOf(this));
    // The page may have been closed during the wait, and every line below uses it.
    if (!self)
        co_return;
    // The language is read after the wait, so the flags go to the content of the language in
    // effect now, even if it was switched during the load.
    LocaleModel &locale = localeModelOf(this);
    locale.setFaqs(locale.language(), withFaqMatches(categories(), m_args));
    m_loading = false;
    // Drawn again with the flags just set, so the asked question opens also when the FAQ was loaded before.
    rebuild();
}

// Behind the refresh button of the empty state. Unlike load() it does not apply the page
// arguments, so the question asked for by the route is not marked again here.
QCoro::Task<> FaqPage::refreshForced()
{
    QPointer<FaqPage> self(this);
    m_loading = true;
    // Replaces the refresh button with the progress bar, so a second request cannot be started
    // from it during the wait.
    rebuild();
    co_await refreshFaq(localeModelOf(this), true);
    if (!self)
        co_return;
    m_loading = false;
    rebuild();
}

QCoro::Task<> FaqPage::checkMoreLink()
{
    QPointer<FaqPage> self(this);
    const QString link = RemoteConfig::instance().text(QStringLiteral("faq_link"));
    // An empty link ends the test at the left side, without asking whether it can be opened.
    const bool opens = !link.isEmpty() && co_await canOpenLink(link);
    if (!self)
        co_return;
    m_moreOpens = opens;
    rebuild();
}

// The tile has already changed its own look, so nothing is redrawn from here; this only makes the
// new state survive the next rebuild().
void FaqPage::storeExpanded(const QString &category, int index, bool expanded)
{
    LocaleModel &locale = localeModelOf(this);
    QVariantMap all = categories();
    QVariantList items = all.value(category).toList();
    // The index dates from when the tile was drawn. If the content has since shrunk, say index 5
    // in a list of 3, or the category is gone and gives an empty list, the change is dropped.
    if (index < 0 || index >= items.size())
        return;
    QVariantMap item = itemMap(items.at(index));
    item.insert(kExpanded, expanded);
    // Every level was read as a copy, so the change is carried back step by step: item into list,
    // list into category map, map into the model.
    items[index] = item;
    all.insert(category, items);
    locale.setFaqs(locale.language(), all);
}

void FaqPage::rebuild()
{
    // There is nothing to draw into before the first show event.
    if (!m_column)
        return;
    clearLayout(m_column, true);
    // Both pointed at buttons of the column just cleared and are set again only if the button is
    // created this time.
    m_more = nullptr;
    m_refresh = nullptr;
    const Skin &skin = Skin::current();
    QWidget *content = m_column->parentWidget();
    const QVariantMap all = categories();
    // Loading replaces the button and the empty state only. Categories already in the model are
    // still drawn below the progress bar, so known content stays readable.
    if (m_loading) {
        m_column->addWidget(thinProgressBar(content));
    } else {
        // The empty fallback makes a missing translation recognisable, and the button is then left
        // out.
        const QString moreText = translate(QStringLiteral("faq_more"), QString());
        if (m_moreOpens && !moreText.isEmpty()) {
            m_more = new QPushButton(moreText, content);
            m_more->setObjectName(QStringLiteral("faqMore"));
            applyButtonStyle(m_more, ButtonStyleName::Card);
            QPointer<QWidget> self(this);
            connect(m_more, &QPushButton::clicked, this, [self] {
                // The address is read at the click and not captured, so the configuration in
                // effect at that moment counts.
                if (self)
                    detach(openFaqLink(self, RemoteConfig::instance().text(QStringLiteral("faq_link")),
                                       QStringLiteral("launch_url_faq_more")));
            });
            auto *row = new QHBoxLayout;
            row->setContentsMargins(16, 0, 16, 8);
            row->addStretch(1);
            row->addWidget(m_more);
            m_column->addLayout(row);
        }
        if (all.isEmpty()) {
            QLabel *empty = plainLabel(translate(QStringLiteral("empty_content")), content);
            empty->setObjectName(QStringLiteral("faqEmpty"));
            empty->setAlignment(Qt::AlignCenter);
            empty->setContentsMargins(16, 40, 16, 12);
            empty->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(skin.textColour())));
            m_column->addWidget(empty);
            m_refresh = new QPushButton(translate(QStringLiteral("refresh")), content);
            m_refresh->setObjectName(QStringLiteral("faqRefresh"));
            applyButtonStyle(m_refresh, ButtonStyleName::Card);
            connect(m_refresh, &QPushButton::clicked, this, [this] { detach(refreshForced()); });
            m_column->addWidget(m_refresh, 0, Qt::AlignHCenter);
        }
    }
    // A QVariantMap is ordered by its keys, so the categories appear sorted by name and not in the
    // order in which they were delivered.
    for (auto category = all.cbegin(); category != all.cend(); ++category) {
        HtmlStyleSheet heading = htmlBodyStyle(skin.accent(), 20);
        heading.first().second.textAlign = Qt::AlignHCenter;
        // The name is plain text going into an HTML view: without escaping, a character such as
        // "<" or "&" would be read as markup.
        auto *title = new HtmlContentView(category.key().toHtmlEscaped(), heading, false, content);
        title->setObjectName(QStringLiteral("faqCategory"));
        m_column->addWidget(title);
        m_column->addSpacing(8);
        const QVariantList items = category.value().toList();
        for (int i = 0; i < items.size(); ++i) {
            m_column->addWidget(insetDivider(content));
            // Copied for the callback, which outlives this loop. Together with the position it is
            // the address storeExpanded() uses to find the item.
            const QString key = category.key();
            m_column->addWidget(new FaqTile(itemMap(items.at(i)),
                                            [this, key, i](bool expanded) { storeExpanded(key, i, expanded); }, content));
        }
        m_column->addSpacing(kCategoryGap);
    }
    // Takes up the spare height, so a short list stays at the top.
    m_column->addStretch(1);
}

}  // namespace mirrow::app
