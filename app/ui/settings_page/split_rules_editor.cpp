/*
 * Shows and edits the rules of one split mode, and builds the block of the routing page that holds
 * this editor. The controller's rule map is the source of truth: a change copies the mode's list,
 * alters the copy, stores it, saves, and calls rebuild(), which makes the widgets anew. Rows are
 * queued and added in batches over several turns of the event loop, with a generation number to
 * stop batches of an earlier build. Logos arrive through callbacks that may come after the list
 * has changed or the editor is gone, so they find their rule by name.
 */
#include "split_rules_editor.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "ui/settings_page/split_rule_list.h"
#include "ui/shell/dialogs/dialog_layer.h"
#include "ui/shell/shell_dependencies.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/icon_view.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/shell/widgets/progress_spinner.h"
#include "vpn/vpn_controller.h"
#include "text/plain_text.h"

namespace mirrow::app {
namespace {

constexpr int kErrorMs = 3000;
// Rows built with the page: more than a window holds; the rest come in batches of kRowsPerTurn.
constexpr int kRowsAtOnce = 16;
constexpr int kRowsPerTurn = 24;
constexpr int kLogoSize = 32;
constexpr int kMatchMenuWidth = 110;
constexpr char32_t kAddIcon = icons::kAddCircle;
constexpr char32_t kRemoveIcon = icons::kRemoveCircle;
constexpr char32_t kErrorIcon = icons::kErrorMark;
constexpr char32_t kListShownIcon = icons::kScrollUp;
constexpr char32_t kListHiddenIcon = icons::kScrollDown;
const QColor kAddGreen(0x4C, 0xAF, 0x50);
const QColor kRemoveRed(0xE5, 0x39, 0x35);

const QString kNameKey = QStringLiteral("name");
const QString kLogoKey = QStringLiteral("logo");

// A frame that runs its action on a click anywhere in it.
class TapFrame : public QFrame {
public:
    // The action may be empty; a tap then does nothing.
    explicit TapFrame(std::function<void()> onTap) : m_onTap(std::move(onTap)) { setCursor(Qt::PointingHandCursor); }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A press that is dragged out of the frame and let go elsewhere does not count as a tap.
        // Buttons inside the frame take their own clicks, so pressing one does not run this action
        // too.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

QWidget *siteLogoView(const QJsonObject &rule, bool loading)
{
    // Loading wins over a stored logo. After that the logo is decoded from base64, and an absent
    // or undecodable one leaves the pixmap null, which leads to the fallback icon.
    if (loading) {
        auto *spinner = new ProgressSpinner(2, Skin::current().accent(), kLogoSize - 8);
        spinner->setObjectName(QStringLiteral("siteLogoLoading"));
        return spinner;
    }
    QPixmap logo;
    if (const QString data = rule.value(kLogoKey).toString(); !data.isEmpty())
        logo.loadFromData(QByteArray::fromBase64(data.toLatin1()));
    if (!logo.isNull()) {
        auto *label = new QLabel;
        label->setObjectName(QStringLiteral("siteLogo"));
        label->setPixmap(logo.scaled(kLogoSize, kLogoSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        label->setFixedSize(kLogoSize, kLogoSize);
        return label;
    }
    auto *fallback = new IconView(icons::kPublic, kLogoSize - 4, Skin::current().textColour());
    fallback->setObjectName(QStringLiteral("siteLogoFallback"));
    return fallback;
}

// Long lists repeat the same few buttons: each icon is drawn once.
QIcon cachedIcon(char32_t icon, const QColor &colour)
{
    // The colour is part of the key, so the same icon in green and in red has two entries, and a
    // new colour gets its own drawing rather than a stale one.
    static QHash<QPair<char32_t, QRgb>, QIcon> icons;
    const QPair<char32_t, QRgb> key(icon, colour.rgba());
    auto found = icons.constFind(key);
    if (found == icons.constEnd())
        found = icons.insert(key, QIcon(iconPixmap(icon, 24, colour, 2.0)));
    return *found;
}

// Text colours by palette: a style sheet per row costs a style pass per label, which long lists feel.
void colourText(QLabel *label, QColor colour, int pixelSize = 0, bool bold = false)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    // With the default arguments the label keeps its font. A call that gives only a size also sets
    // the weight to normal, because bold is then false.
    if (pixelSize > 0 || bold) {
        QFont font = label->font();
        if (pixelSize > 0)
            font.setPixelSize(pixelSize);
        font.setBold(bold);
        label->setFont(font);
    }
}

QToolButton *iconButton(char32_t icon, const QColor &colour, const QString &tooltip, const QString &name)
{
    auto *button = new QToolButton;
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIcon(cachedIcon(icon, colour));
    button->setIconSize(QSize(24, 24));
    // Qt shows a tool tip that looks like markup as rich text, so the text is passed through
    // plainForRichSurface() first.
    button->setToolTip(text::plainForRichSurface(tooltip));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The vertical scroll bar of the scrolling page the editor stands in; null outside one.
QScrollBar *enclosingPageScroll(QWidget *widget)
{
    // The walk starts at the parent and stops at the nearest scroll area, so with nested ones the
    // innermost is used.
    for (QWidget *parent = widget->parentWidget(); parent; parent = parent->parentWidget())
        if (auto *area = qobject_cast<QAbstractScrollArea *>(parent))
            return area->verticalScrollBar();
    return nullptr;
}

QLabel *sectionHeading(const QString &key)
{
    QLabel *label = plainLabel(translate(key));
    label->setObjectName(key);
    label->setContentsMargins(0, 8, 0, 0);
    colourText(label, Skin::current().textColour(), 0, true);
    return label;
}

}  // namespace

// `logos` is kept as a reference and used for later adds, so it must outlive the editor.
SplitRulesEditor::SplitRulesEditor(std::shared_ptr<VpnController> controller, QString modeKey, std::function<void()> save,
                                   SiteLogos &logos, QWidget *parent)
    : QFrame(parent), m_controller(std::move(controller)), m_logos(logos), m_modeKey(std::move(modeKey)),
      m_save(std::move(save))
{
    setObjectName(QStringLiteral("splitRulesEditor"));
    m_errorTimer.setSingleShot(true);
    m_errorTimer.setInterval(kErrorMs);
    // The timer is the editor's: one that would fire after the editor is gone goes with it.
    connect(&m_errorTimer, &QTimer::timeout, this, [this] {
        // The flag has to be cleared before rebuild(), which draws the error row whenever
        // m_errorShown is set.
        hideError();
        rebuild();
    });
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(6);
    // The fetch comes first so that m_loadingSites is already filled when the first rows are built
    // and they can show spinners. Both calls need m_column, since a logo's callback may itself
    // call rebuild().
    fetchPopularSiteLogos();
    rebuild();
}

QJsonArray SplitRulesEditor::rules() const
{
    // A mode with no entry, or with something other than an array, reads as an empty list. The
    // result is a copy: changes to it count only once storeRules() has put it back.
    const QJsonValue list = m_controller->splitRouteRules().value(m_modeKey);
    return list.isArray() ? list.toArray() : QJsonArray();
}

// This changes the controller's map only; each caller runs m_save() as a separate step.
void SplitRulesEditor::storeRules(const QJsonArray &rules) { m_controller->splitRouteRules().insert(m_modeKey, rules); }

void SplitRulesEditor::addSplitRule()
{
    QJsonArray list = rules();
    const SplitRuleAdd added = addSplitRuleTo(list, m_field->text(), m_matchType);
    if (!added.errorKey.isEmpty()) {
        // Nothing has been stored at this point, and the rebuild behind the error carries the
        // typed text over, so the user can correct it.
        showRuleError(added.errorKey);
        return;
    }
    hideError();
    const QString name = added.rule.value(kNameKey).toString();
    storeRules(list);
    // The name must be in m_loadingRules, and the field empty, before rebuild() runs: it picks the
    // spinner from the set and copies the field's text into the new field.
    m_loadingRules.insert(name);
    m_field->clear();
    rebuild();
    // The logo may arrive after the page is closed. The guarded pointer turns null then, and the
    // callback leaves without touching the editor; the rule simply stays without a logo.
    QPointer<SplitRulesEditor> self(this);
    m_logos.fetchSiteLogo(name, [self, name](const QString &logo) {
        if (!self)
            return;
        self->m_loadingRules.remove(name);
        // Only the rule of that name in the mode's list as it is now takes the logo.
        QJsonArray current = self->rules();
        if (!logo.isEmpty() && storeSplitRuleLogo(current, name, logo)) {
            self->storeRules(current);
            self->m_save();
        }
        // This runs without a logo as well, so that the spinner gives way to the fallback icon.
        self->rebuild();
    });
    m_save();
}

void SplitRulesEditor::addPopularSite(const QString &name)
{
    QJsonArray list = rules();
    // The name is compared without regard to case, so a site already in the list as "google" is
    // not added again as "Google".
    if (hasSplitRuleNamed(list, name, Qt::CaseInsensitive))
        return;
    for (const QJsonValue &site : popularSplitSites()) {
        if (site.toObject().value(kNameKey).toString() != name)
            continue;
        list = splitRuleRecords(list);
        // The whole site record is copied, aliases and match type included, and its logo too if
        // that has been fetched by now.
        list.prepend(site.toObject());
        storeRules(list);
        m_save();
        rebuild();
        return;
    }
}

void SplitRulesEditor::removeSplitRule(int index)
{
    const QJsonValue stored = m_controller->splitRouteRules().value(m_modeKey);
    // The index was fixed when the row was built, so it is checked against the list as stored now.
    // Conversion to records keeps the order, and the same index stays valid for the removal below.
    if (!stored.isArray() || index < 0 || index >= stored.toArray().size())
        return;
    QJsonArray list = splitRuleRecords(stored.toArray());
    list.removeAt(index);
    storeRules(list);
    m_save();
    rebuild();
}

void SplitRulesEditor::showRuleError(const QString &key)
{
    // Repeated presses with the same mistake do not extend the display. A different key replaces
    // the text, and start() on the running timer begins a full 3000 ms again.
    if (m_errorShown && m_errorKey == key)
        return;
    m_errorShown = true;
    m_errorKey = key;
    m_errorTimer.start();
    rebuild();
}

void SplitRulesEditor::hideError()
{
    // This only resets the state. The error row stays on screen until the caller's next rebuild().
    m_errorTimer.stop();
    m_errorShown = false;
    m_errorKey.clear();
}

void SplitRulesEditor::fetchPopularSiteLogos()
{
    QPointer<SplitRulesEditor> self(this);
    for (const QJsonValue &value : popularSplitSites()) {
        const QJsonObject site = value.toObject();
        const QJsonArray aliases = site.value(QStringLiteral("aliasURL")).toArray();
        const QString name = site.value(kNameKey).toString();
        // Sites without an alias have nothing to ask for, and those with a logo from an earlier
        // fetch need no second one.
        if (aliases.isEmpty() || !site.value(kLogoKey).toString().isEmpty())
            continue;
        m_loadingSites.insert(name);
        // The first alias stands for the whole site: for "YouTube" the logo of "youtube.com" is
        // requested, but it is stored under the site's name.
        m_logos.fetchSiteLogo(aliases.first().toString(), [self, name](const QString &logo) {
            // The logo is stored before the check on `self`, because the site list belongs to the
            // process and a later editor can use it even if this one is gone.
            if (!logo.isEmpty())
                storeSplitRuleLogo(popularSplitSites(), name, logo);
            if (!self)
                return;
            self->m_loadingSites.remove(name);
            // Waiting for the last answer saves a rebuild per logo. With three sites loading, the
            // first two answers only shrink the set and the third redraws the rows.
            if (self->m_loadingSites.isEmpty())
                self->rebuild();
        });
    }
}

QWidget *SplitRulesEditor::ruleRow(const QJsonObject &rule, bool loading, QWidget *action)
{
    // The rule is captured by value, so the popup describes the entry this row was built from,
    // whatever happens to the list later.
    auto *row = new TapFrame([this, rule] { showDescription(rule); });
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(10);
    line->addWidget(siteLogoView(rule, loading), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *title = plainLabel(splitRuleTitle(rule));
    title->setObjectName(QStringLiteral("ruleTitle"));
    colourText(title, Skin::current().textColour());
    texts->addWidget(title);
    // A chosen row is told from a popular site by the object name of its button. Renaming
    // "removeRule" in addPendingRows() without changing it here would lose the subtitles.
    if (const QString subtitle = splitRuleSubtitle(rule); !subtitle.isEmpty() && action->objectName() == QLatin1String("removeRule")) {
        QLabel *second = plainLabel(subtitle);
        second->setObjectName(QStringLiteral("ruleSubtitle"));
        QColor faint = Skin::current().textColour();
        faint.setAlphaF(0.7f);
        colourText(second, faint, 12);
        texts->addWidget(second);
    }
    line->addLayout(texts, 1);
    line->addWidget(action, 0, Qt::AlignVCenter);
    return row;
}

QWidget *SplitRulesEditor::buildAddRow()
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    m_matchTypes = new QComboBox;
    giveListFrameASheet(m_matchTypes);
    m_matchTypes->setObjectName(QStringLiteral("matchTypeMenu"));
    m_matchTypes->setFixedWidth(kMatchMenuWidth);
    for (const QString &type : kSplitMatchTypes)
        m_matchTypes->addItem(translate(QStringLiteral("regex_operator_") + type), type);
    // The menu is made anew in each rebuild, so the choice lives in m_matchType and is put back
    // here; the initial "contains" selects index 1.
    m_matchTypes->setCurrentIndex(int(kSplitMatchTypes.indexOf(m_matchType)));
    // activated fires for a choice by the user and not for setCurrentIndex(). The index can be
    // used directly because the items were added in the order of kSplitMatchTypes.
    connect(m_matchTypes, &QComboBox::activated, this, [this](int index) { m_matchType = kSplitMatchTypes.value(index); });
    line->addWidget(m_matchTypes);
    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("splitRuleField"));
    connect(m_field, &QLineEdit::returnPressed, this, &SplitRulesEditor::addSplitRule);
    line->addWidget(textFieldDecoration(Skin::current(), m_field, translate(QStringLiteral("split_routing_add_domain_rule_hint"))), 1);
    QToolButton *add = iconButton(kAddIcon, kAddGreen, translate(QStringLiteral("split_routing_add_rule_title")),
                                  QStringLiteral("addRule"));
    connect(add, &QToolButton::clicked, this, &SplitRulesEditor::addSplitRule);
    line->addWidget(add);
    return row;
}

void SplitRulesEditor::rebuild()
{
    // The first build runs in the constructor, before there is a position to keep. A value of 0 or
    // more means an earlier rebuild has yet to restore its position; reading the bar again would
    // replace that with the position on a half-filled page.
    if (m_generation > 0 && m_keptScroll < 0)
        if (QScrollBar *bar = enclosingPageScroll(this)) {
            m_pageScroll = bar;
            m_keptScroll = bar->value();
        }
    // Focus and text are read from the old field before clearLayout() takes the column apart.
    const bool hadFocus = m_field && m_field->hasFocus();
    const QString typed = m_field ? m_field->text() : QString();
    m_field = nullptr;
    clearLayout(m_column, true);
    // From here on, timers set by the previous build carry an outdated number and return without
    // adding rows.
    ++m_generation;
    m_pendingRows.clear();
    const QJsonArray list = rules();
    m_ruleRows = new QVBoxLayout;
    m_ruleRows->setSpacing(6);
    if (!list.isEmpty()) {
        m_column->addWidget(sectionHeading(QStringLiteral("split_routing_selected_domain_rules")));
        m_column->addLayout(m_ruleRows);
        for (int index = 0; index < list.size(); ++index)
            m_pendingRows.append({true, index, splitRuleAt(list, index)});
    }
    m_column->addWidget(sectionHeading(QStringLiteral("split_routing_add_rule_title")));
    QWidget *addRow = buildAddRow();
    // buildAddRow() has just pointed m_field at the new field, so the text kept from the old one
    // goes in here.
    m_field->setText(typed);
    m_column->addWidget(addRow);
    if (hadFocus)
        m_field->setFocus();
    if (m_errorShown) {
        auto *error = new QWidget;
        error->setObjectName(QStringLiteral("splitRuleError"));
        auto *line = new QHBoxLayout(error);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(4);
        line->addWidget(new IconView(kErrorIcon, 14, kRemoveRed));
        QLabel *text = plainLabel(translate(m_errorKey));
        text->setObjectName(QStringLiteral("splitRuleErrorText"));
        colourText(text, kRemoveRed, 12);
        line->addWidget(text, 1);
        m_column->addWidget(error);
    } else {
        m_column->addSpacing(8);
    }
    m_column->addWidget(sectionHeading(QStringLiteral("split_routing_popular_sites_title")));
    m_siteRows = new QVBoxLayout;
    m_siteRows->setSpacing(6);
    m_column->addLayout(m_siteRows);
    const QJsonArray &sites = popularSplitSites();
    for (int index = 0; index < sites.size(); ++index) {
        const QJsonObject site = sites.at(index).toObject();
        // A chosen site is left out of the popular rows and returns to them in the rebuild that
        // follows its removal.
        if (!hasSplitRuleNamed(list, site.value(kNameKey).toString(), Qt::CaseSensitive))
            m_pendingRows.append({false, index, site});
    }
    // Chosen rules come before popular sites in the queue. With 50 rules and 3 sites there are 53
    // rows: 16 are added now, 24 in the next turn and 13 in the one after.
    addPendingRows(m_generation, kRowsAtOnce);
}

void SplitRulesEditor::addPendingRows(int generation, int count)
{
    if (generation != m_generation)
        return;
    for (int added = 0; added < count && !m_pendingRows.isEmpty(); ++added) {
        const PendingRow next = m_pendingRows.takeFirst();
        const QString name = next.entry.value(kNameKey).toString();
        if (next.chosen) {
            QToolButton *remove = iconButton(kRemoveIcon, kRemoveRed, {}, QStringLiteral("removeRule"));
            // The index is copied into the lambda because `next` is gone when the button is
            // clicked. It holds good until the list changes, and each such change rebuilds the
            // rows.
            connect(remove, &QToolButton::clicked, this, [this, index = next.index] { removeSplitRule(index); });
            QWidget *row = ruleRow(next.entry, m_loadingRules.contains(name), remove);
            row->setObjectName(QStringLiteral("splitRule_%1").arg(next.index));
            m_ruleRows->addWidget(row);
        } else {
            QToolButton *add = iconButton(kAddIcon, kAddGreen, {}, QStringLiteral("addSite"));
            connect(add, &QToolButton::clicked, this, [this, name] { addPopularSite(name); });
            QWidget *row = ruleRow(next.entry, m_loadingSites.contains(name), add);
            row->setObjectName(QStringLiteral("popularSite_") + name);
            m_siteRows->addWidget(row);
        }
    }
    // Rows below the first screen follow in later turns of the event loop, so a long list does not hold up
    // the page's first frame.
    if (!m_pendingRows.isEmpty()) {
        // With `this` as the context, the call is dropped if the editor is destroyed first.
        QTimer::singleShot(0, this, [this, generation] { addPendingRows(generation, kRowsPerTurn); });
        return;
    }
    if (m_keptScroll < 0)
        return;
    // Once the page has laid the rows out again, it stands where the user had it.
    QTimer::singleShot(0, this, [this, generation] {
        // If another rebuild has started meanwhile, its own last batch does the restoring, and
        // m_keptScroll is left for it.
        if (generation != m_generation || m_keptScroll < 0)
            return;
        // A scroll bar limits a value to its current range. Delivering the waiting layout requests
        // first lets the range grow with the new rows; otherwise the kept position could be cut to
        // that of the shorter page.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (m_pageScroll)
            m_pageScroll->setValue(m_keptScroll);
        // Back to -1, so that the next rebuild reads the user's position afresh.
        m_keptScroll = -1;
    });
}

void SplitRulesEditor::showDescription(const QJsonObject &rule)
{
    auto *popup = new QFrame;
    popup->setObjectName(QStringLiteral("splitRuleDescription"));
    // The selector names the popup, so the background and rounded corners are not passed on to the
    // label inside.
    popup->setStyleSheet(QStringLiteral("#splitRuleDescription { background: %1; border-radius: 8px; }")
                             .arg(Skin::current().pageBackgroundColour().name(QColor::HexArgb)));
    auto *layout = new QVBoxLayout(popup);
    layout->setContentsMargins(16, 16, 16, 16);
    QLabel *text = plainLabel(splitRuleDescription(rule));
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color: %1;").arg(Skin::current().textColour().name(QColor::HexArgb)));
    layout->addWidget(text);
    DialogOptions options;
    options.name = QStringLiteral("splitRuleDescription");
    showDialogLayer(this, popup, options);
}

RoutingRulesSection::RoutingRulesSection(std::shared_ptr<VpnController> controller, const QString &modeKey,
                                         bool modesListShown, std::function<void()> toggle, SiteLogos &logos,
                                         QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("routingRulesSection"));
    const Skin &skin = Skin::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (modesListShown) {
        auto *divider = new QFrame;
        divider->setObjectName(QStringLiteral("rulesDivider"));
        divider->setFixedHeight(1);
        divider->setStyleSheet(QStringLiteral("background: %1;").arg(skin.accent().name(QColor::HexArgb)));
        column->addWidget(divider);
    }
    auto *header = new TapFrame(std::move(toggle));
    header->setObjectName(QStringLiteral("rulesHeader"));
    auto *line = new QHBoxLayout(header);
    line->setContentsMargins(0, 4, 0, 4);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *title = plainLabel(translate(QStringLiteral("routing_mode_rules_title")));
    title->setObjectName(QStringLiteral("rulesTitle"));
    title->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(skin.textColour().name(QColor::HexArgb)));
    texts->addWidget(title);
    QLabel *mode = plainLabel(translate(modeKey + QStringLiteral("_mode")));
    mode->setObjectName(QStringLiteral("rulesModeName"));
    mode->setStyleSheet(QStringLiteral("color: %1;").arg(skin.accent().name(QColor::HexArgb)));
    texts->addWidget(mode);
    line->addLayout(texts, 1);
    auto *chevron = new IconView(modesListShown ? kListShownIcon : kListHiddenIcon, 24, skin.textColour());
    chevron->setObjectName(QStringLiteral("rulesChevron"));
    line->addWidget(chevron, 0, Qt::AlignVCenter);
    column->addWidget(header);

    // A mode key that is not in the catalogue leaves the filter empty. No editor is made then, and
    // editor() returns null, as it does for a mode whose filter lacks "domain".
    QString filter;
    for (const RouteModeEntry &entry : controller->routeModeCatalogue())
        if (entry.key == modeKey)
            filter = entry.filter;
    if (filter.contains(QLatin1String("domain"))) {
        // The save callback does not keep the controller alive. lock() holds it for the length of
        // the call, and a save after it is gone does nothing.
        std::weak_ptr<VpnController> weak = controller;
        m_editor = new SplitRulesEditor(
            controller, modeKey,
            [weak] {
                if (auto vpn = weak.lock())
                    detach(vpn->saveSplitRouteRules());
            },
            logos);
        column->addWidget(m_editor);
    }
}

}  // namespace mirrow::app
