#include "region_chooser.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "api/access/access_model.h"
#include "api/session/user_model.h"
#include "core/config/remote_config.h"
#include "core/guarded_scope.h"
#include "core/i18n/country_choice.h"
#include "core/i18n/locale_model.h"
#include "core/router/store_providers.h"
#include "core/values/html_check.h"
#include "home_icons.h"
#include "region_chooser_labels.h"
#include "region_chooser_parts.h"
#include "ui/shell/skin/assets.h"
#include "ui/shell/skin/button_styles.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/tree_navigation.h"
#include "ui/shell/widgets/badges.h"
#include "ui/shell/widgets/icon_view.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/shell/widgets/text_lines.h"
#include "vpn/nodes/nodes_store.h"
#include "vpn/region_test/region_test.h"

namespace mirrow::app {
namespace {

const QString kAdminRole = QStringLiteral("admin");
// These strings must match the store's tiers: they are compared with a selection's type and used
// as keys into the enabled and disabled node maps.
const QString kSignupTier = QStringLiteral("free_signup");
const QString kFreeTier = QStringLiteral("free");

// Button metrics, logical pixels.
constexpr int kButtonPaddingPx = 5;
constexpr int kButtonMinHeightPx = 56;
constexpr int kTextPaddingPx = 10;
constexpr int kPromptPx = 14;
constexpr int kRegionSelectPx = 12;
constexpr int kRegionSelectLines = 4;
constexpr int kNamePx = 11;
constexpr int kTierPx = 11;
constexpr int kBadgePicturePx = 10;
constexpr int kBadgeIconPx = 16;
constexpr int kBadgeGapPx = 2;
constexpr int kAdminSpacingPx = 8;

// The light disc behind the nodes icon, in both skins.
constexpr QRgb kIconDisc = 0xFFE6E5E0;
// Text and icons while the button has the keyboard focus (it is then filled white).
constexpr QRgb kFocusedForeground = 0xFF000000;
// A disabled node's details in the admin line.
constexpr QRgb kDisabledNode = 0xFFF44336;

// Colours of the arrow at the button's end for one theme. The theme name must match exactly, so a
// new skin needs its own row to differ from the first.
struct ChooserLook {
    const char *themeName;
    QRgb arrowDisc;
    QRgb arrow;
};

// The product skin's row comes first: it is the one an unknown theme gets.
constexpr ChooserLook kChooserLooks[] = {
    {"quenlark", 0xFF0EBA6C, 0xFFFFFFFF},
    {"vesk", 0xFFE6E5E0, 0xFF000000},
};

const ChooserLook &chooserLook()
{
    for (const ChooserLook &look : kChooserLooks)
        if (Skin::current().themeName() == QLatin1String(look.themeName))
            return look;
    return kChooserLooks[0];
}

// Works on a copy, so the base font keeps its size; the pixel size replaces any point size it had.
QFont sizedFont(const QFont &base, int pixelSize, bool bold)
{
    QFont font = base;
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// Changes only WindowText, the role a label draws plain text with, and leaves the rest of the
// label's palette alone.
void setTextColour(QLabel *label, const QColor &colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// Asks with an empty fallback, so an empty answer means there is no text to show for the key.
bool hasTranslation(const QString &key) { return !translate(key, QString()).isEmpty(); }

bool nodeRegionMasking()
{
    return RemoteConfig::instance().derived().nodeRegionMasking;
}

// The arguments are held by value in the coroutine's frame, so they outlast the build that started
// the test. `done` runs only while the chooser still exists, which lets the callback use the
// chooser without a check of its own.
QCoro::Task<> runAutoPick(QPointer<RegionChooser> chooser, NodesStore *store, QString tier, QString region,
                          QList<Node> nodes, std::function<void()> done)
{
    QPointer<NodesStore> storeGuard(store);
    QPointer<QWidget> context(chooser.data());
    if (!storeGuard)
        co_return;
    auto run = testRegion(*store, tier, region, nodes, context, true);
    co_await run;
    if (chooser)
        done();
}

QCoro::Task<> clearSelection(QPointer<NodesStore> store)
{
    if (store)
        co_await store->clearNodeSelection();
}

// Unlike runAutoPick this knows nothing of the chooser, so `then` must check for itself that its
// owner is still there. Without a store `then` is not called at all.
QCoro::Task<> awaitAliasFlag(QPointer<NodesStore> store, std::function<void()> then)
{
    if (!store)
        co_return;
    const AsyncResult<QString> path = store->aliasFlagPath();
    co_await path;
    then();
}

}  // namespace

RegionChooser::RegionChooser(RegionChooserModels models, QWidget *parent) : QWidget(parent), m_models(models)
{
    setObjectName(QStringLiteral("regionChooser"));
    setFixedWidth(kColumnWidthPx);
    const Skin &skin = Skin::current();

    m_button = new QPushButton(this);
    m_button->setObjectName(QStringLiteral("regionChooserButton"));
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setMinimumHeight(kButtonMinHeightPx);
    const ButtonStyle style = outlinedButtonStyle(skin, kMinContentWidthPx, kButtonMinHeightPx, skin.buttonShape(),
                                                  QMargins(kButtonPaddingPx, kButtonPaddingPx, kButtonPaddingPx,
                                                           kButtonPaddingPx));
    // The button has no text of its own (its labels are children), yet Qt measures a button without text as
    // if it said "XXXX" in the button's font: in the sheet's usual 20 px that sets up a font engine for a size
    // nothing here is drawn in. Its font is the region name's; its size comes from the sheet's minimums.
    m_button->setStyleSheet(style.styleSheet(QStringLiteral("QPushButton#regionChooserButton"), kNamePx));
    // QPushButton has no signal for focus changes, so eventFilter watches for them to recolour the
    // text and icons.
    m_button->installEventFilter(this);
    connect(m_button, &QPushButton::clicked, this, &RegionChooser::onPressed);

    auto *content = new QHBoxLayout(m_button);
    content->setContentsMargins(kButtonPaddingPx, kButtonPaddingPx, kButtonPaddingPx, kButtonPaddingPx);
    content->setSpacing(0);
    m_leading = new RegionLeadingCircle(m_button);
    m_trailing = new RegionTrailingCircle(m_button);

    auto *middle = new QWidget(m_button);
    // The mouse passes through this widget and its labels to the button below, so the whole
    // surface acts as one button.
    middle->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *middleLayout = new QVBoxLayout(middle);
    middleLayout->setContentsMargins(kTextPaddingPx, 0, kTextPaddingPx, 0);
    middleLayout->setSpacing(0);
    m_prompt = plainLabel(middle);
    m_prompt->setObjectName(QStringLiteral("regionPrompt"));
    m_prompt->setAlignment(Qt::AlignCenter);
    m_prompt->setWordWrap(true);
    m_name = plainLabel(middle);
    m_name->setObjectName(QStringLiteral("regionName"));
    m_name->setAlignment(Qt::AlignCenter);
    m_name->setFont(sizedFont(font(), kNamePx, true));
    m_tierRow = new QWidget(middle);
    auto *tierLayout = new QHBoxLayout(m_tierRow);
    tierLayout->setContentsMargins(0, 0, 0, 0);
    tierLayout->setSpacing(kBadgeGapPx);
    m_tier = plainLabel(m_tierRow);
    m_tier->setObjectName(QStringLiteral("regionTier"));
    m_tier->setFont(sizedFont(font(), kTierPx, false));
    tierLayout->addStretch(1);
    tierLayout->addWidget(m_tier, 0);
    tierLayout->addStretch(1);
    middleLayout->addStretch(1);
    middleLayout->addWidget(m_prompt);
    middleLayout->addWidget(m_name);
    middleLayout->addWidget(m_tierRow);
    middleLayout->addStretch(1);

    content->addWidget(m_leading, 0, Qt::AlignVCenter);
    // The middle part takes all the spare width, while the circles on both sides keep their own.
    content->addWidget(middle, 1);
    content->addWidget(m_trailing, 0, Qt::AlignVCenter);

    m_admin = plainLabel(this);
    m_admin->setObjectName(QStringLiteral("regionAdminLine"));
    m_admin->setWordWrap(true);
    m_admin->setFont(sizedFont(font(), kNamePx, false));
    m_admin->hide();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kAdminSpacingPx);
    column->addWidget(m_button);
    column->addWidget(m_admin);

    const auto listen = [this](QObject *store) {
        // A store that is absent gives a null cast and is skipped, so the chooser also works with
        // some of its models missing.
        if (auto *listenable = qobject_cast<Listenable *>(store))
            connect(listenable, &Listenable::changed, this, &RegionChooser::rebuild);
    };
    listen(m_models.nodes);
    listen(m_models.users);
    listen(m_models.accesses);
    connect(&LocaleModel::instance(), &Listenable::changed, this, &RegionChooser::rebuild);
    // Comes last because a build touches all the child widgets made above.
    rebuild();
}

// The stores are looked up from `context`, while `parent` becomes the widget's parent; the two
// need not be the same.
RegionChooser *RegionChooser::forContext(QWidget *context, QWidget *parent)
{
    return new RegionChooser(
        {readStore<NodesStore>(context), readStore<UserModel>(context), readStore<AccessModel>(context)}, parent);
}

RegionChooser::~RegionChooser() = default;

bool RegionChooser::eventFilter(QObject *watched, QEvent *event)
{
    // Focus moves also while the window closes; the colours follow on the next turn of the event loop.
    if (watched == m_button && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        QMetaObject::invokeMethod(this, &RegionChooser::rebuild, Qt::QueuedConnection);
    // The event is only observed here and goes on to the button, which needs it for its own focus
    // handling.
    return QWidget::eventFilter(watched, event);
}

void RegionChooser::rebuild()
{
    // A pick or a drop below may make the stores notify while this build runs; the build after it shows
    // their new state.
    if (m_rebuilding)
        return;
    m_rebuilding = true;
    // A copy, so the type and region shown below belong together even when the drop or the pick
    // changes the store during this build.
    const std::optional<NodeSelection> selection =
        m_models.nodes ? m_models.nodes->selection() : std::optional<NodeSelection>();
    const QString region = selection ? selection->region : QString();
    const QString code = regionCountryCode(region);

    dropStaleSignupSelection();
    startAutoPick();
    // Without a signed-in user the pick's state is forgotten, Done included, so that a build after
    // sign-in can pick again. This does not stop a test that is already running.
    if (m_autoPick != AutoPick::None && !(m_models.users && m_models.users->isSignedIn()))
        m_autoPick = AutoPick::None;

    const bool focused = m_button->hasFocus();
    if (!region.isEmpty())
        showRegion(selection->type, region, code, focused);
    else
        showNoRegion(focused);
    showAdminLine();
    m_rebuilding = false;
}

// Leaves the selection alone for admins, for new users and while no user is loaded, since the
// account cannot be judged before then.
void RegionChooser::dropStaleSignupSelection()
{
    NodesStore *store = m_models.nodes;
    UserModel *users = m_models.users;
    if (!store || !users || m_dropScheduled)
        return;
    const auto &selection = store->selection();
    if (!selection || selection->type != kSignupTier)
        return;
    // The sign-up tier belongs to new accounts; a returning account no longer may use it.
    if (users->isNewUser() || !users->user() || users->hasRole(kAdminRole))
        return;
    m_dropScheduled = true;
    // The drop waits for the next turn of the event loop, outside the running build, and
    // m_dropScheduled allows one at a time. The selection is checked again there because another
    // region may have been chosen meanwhile. With `this` as the context, the timer does nothing
    // once the chooser is gone.
    QTimer::singleShot(0, this, [this] {
        m_dropScheduled = false;
        NodesStore *nodes = m_models.nodes;
        if (nodes && nodes->selection() && nodes->selection()->type == kSignupTier)
            detach(clearSelection(nodes));
    });
}

// Tests a region for a new user who has none selected. The sign-up tier is preferred, and the free
// tier is used when it offers nothing: with no "free_signup" nodes and "free" holding regions "b"
// and "c", the pick is "b", the first key. The state goes from None to Running and then to Done,
// and while it is not None no further pick starts.
void RegionChooser::startAutoPick()
{
    NodesStore *store = m_models.nodes;
    UserModel *users = m_models.users;
    if (!store || !users || !users->isNewUser() || store->selection() || m_autoPick != AutoPick::None)
        return;
    // A silent run already under way is not doubled: a user who is not signed in gives the pick up on every
    // build, and each build would otherwise test the same region once more.
    if (!m_models.accesses || m_models.accesses->enabledAccesses().isEmpty() || store->regionTestRunning() ||
        store->silentRegionTestRunning())
        return;
    // Set before the test starts, so that showNoRegion shows the spinner and later builds find the
    // pick taken. The early returns below set it back to None, which leaves the pick open for a
    // later build.
    m_autoPick = AutoPick::Running;

    const bool admin = users->hasRole(kAdminRole);
    const bool signupOffered = !store->enabledNodes().value(kSignupTier).isEmpty() ||
                               (admin && !store->disabledNodes().value(kSignupTier).isEmpty());
    const QString tier = signupOffered ? kSignupTier : kFreeTier;
    RegionNodes regions = store->enabledNodes().value(tier);
    // An admin may be placed on nodes that are switched off for everyone else.
    if (admin) {
        // The disabled nodes are appended to a local copy of the map, so within a region the
        // enabled ones stay first. A region with disabled nodes only gets a new entry and can
        // become the first key: "a" added to "b" and "c" makes "a" the pick.
        const RegionNodes disabled = store->disabledNodes().value(tier);
        for (auto it = disabled.cbegin(); it != disabled.cend(); ++it)
            regions[it.key()].append(it.value());
    }
    if (regions.isEmpty()) {
        m_autoPick = AutoPick::None;
        return;
    }
    const QString region = regions.firstKey();
    const QList<Node> nodes = regions.first();
    // A first node without a dotted address cannot be reached by a test; try again on a later build.
    if (nodes.isEmpty() || !nodes.first().ip || !nodes.first().ip->contains(QLatin1Char('.'))) {
        m_autoPick = AutoPick::None;
        return;
    }
    QPointer<RegionChooser> self(this);
    // Done is set whatever the test's outcome, so a test that selects nothing is not repeated by
    // the next build. The rebuild then replaces the spinner with the region or the prompt.
    detach(runAutoPick(self, store, tier, region, nodes, [self] {
        self->m_autoPick = AutoPick::Done;
        self->rebuild();
    }));
}

// Needs a store and a selection, which rebuild ensures by calling it only for a region that is not
// empty.
void RegionChooser::showRegion(const QString &type, const QString &region, const QString &code, bool focused)
{
    const Skin &skin = Skin::current();
    NodesStore *store = m_models.nodes;
    const QColor foreground = focused ? QColor::fromRgba(kFocusedForeground) : skin.textColour();

    // Codes without a picture come from two sides: those the store knows of and those this chooser
    // failed to load. Both go into the choice of the path, so a failed flag gets its replacement
    // on the next build.
    QSet<QString> missing = store->missingFlagCodes();
    missing.unite(m_failedFlags);
    const QString flagPath = flagAssetPath(missing, region);
    const QPixmap flag = assets::pixmap(flagPath, m_leading->sizeHint(), devicePixelRatioF(), true);
    const QString flagCode = regionCountryCode(region, true);
    // Each code is waited for once. m_flagWaits covers the time until the answer and m_failedFlags
    // the time after it; without them a picture that cannot be loaded would cause rebuild after
    // rebuild.
    if (flag.isNull() && !m_failedFlags.contains(flagCode) && !m_flagWaits.contains(flagCode))
        flagFailed(flagCode);
    m_leading->showFlag(flag);

    QString name;
    if (nodeRegionMasking()) {
        // With masking on, the name is made from an index looked up by tier and region, so the
        // region's real name does not appear in the label or the accessible name.
        const QString index = NodesStore::maskedNodeNames().value(type).value(region);
        name = translate(QStringLiteral("node_region_masking_name"), std::nullopt, {{QStringLiteral("index"), index}});
    } else {
        const QString language = LocaleModel::instance().language();
        name = regionDisplayName(region, code,
                                 {store->regionNames().value(language), hasTranslation,
                                  [](const QString &key) { return translate(key); }});
    }
    m_prompt->hide();
    m_name->setText(name);
    setTextColour(m_name, foreground);
    m_name->show();

    if (!type.isEmpty()) {
        // The badge is kept while the type stays the same, so its colour is set here on every
        // build, where it can follow the focus. A badge made from a picture is a label, fails the
        // cast and keeps its own colours.
        showBadge(type);
        // A fallback badge in the accent would vanish on a chooser filled with the accent: it takes the text's colour.
        if (auto *icon = qobject_cast<IconView *>(m_badge); icon && type != QLatin1String("vip"))
            icon->setColour(!focused && skin.outlineLineColour() == skin.accent() ? foreground : skin.accent());
        m_tier->setText(translate(tierLabelKey(type)));
        setTextColour(m_tier, foreground);
        m_tierRow->show();
    } else {
        m_tierRow->hide();
    }
    m_trailing->setDisc(QColor::fromRgba(chooserLook().arrowDisc), QColor::fromRgba(chooserLook().arrow),
                        layoutDirection() == Qt::RightToLeft);
    m_button->setAccessibleName(name);
}

// Covers two cases: a region is being tested, shown by a spinner and the "region_select" text, or
// nothing is selected, shown by the nodes icon and "not_selected".
void RegionChooser::showNoRegion(bool focused)
{
    const Skin &skin = Skin::current();
    const NodesStore *store = m_models.nodes;
    // Tests started elsewhere count too, so the spinner does not depend on this chooser's own
    // pick.
    const bool testing = store && (store->regionTestRunning() || store->silentRegionTestRunning());
    const QColor foreground = focused ? QColor::fromRgba(kFocusedForeground) : skin.textColour();

    if (m_autoPick == AutoPick::Running || testing) {
        m_leading->showSpinner(skin.accent());
    } else {
        const QColor iconColour = focused ? QColor::fromRgba(kFocusedForeground) : skin.accent();
        m_leading->showIcon(homeicons::kNodes, QColor::fromRgba(kIconDisc), iconColour);
    }

    if (m_autoPick != AutoPick::Running && !testing) {
        m_prompt->setText(translate(QStringLiteral("not_selected")));
        m_prompt->setFont(sizedFont(font(), kPromptPx, true));
        // Lifts the height limit that the other branch may have set in an earlier build.
        m_prompt->setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        m_prompt->setFont(sizedFont(font(), kRegionSelectPx, true));
        const QString text = translate(QStringLiteral("region_select"));
        m_prompt->setText(text);
        // At most four lines; a longer text ends in an ellipsis on the last one. The lines' own layout
        // measures them, so the last is never cut.
        const int width = kMinContentWidthPx - 2 * RegionLeadingCircle::kRadiusPx * 2 - 2 * kTextPaddingPx;
        // The width is the minimum content width less two circles, which makes four radii, and
        // less 10 px of text padding on either side. The label's height is capped at what the
        // wrapped lines need.
        const WrappedLines wrapped = wrapLines(text, m_prompt->font(), width, kRegionSelectLines, QTextOption::WordWrap);
        m_prompt->setMaximumHeight(wrapped.height);
        // The elided lines are joined with line separators, so the label breaks exactly where they
        // were measured.
        if (wrapped.count > kRegionSelectLines)
            m_prompt->setText(elidedLines(text, m_prompt->font(), width, kRegionSelectLines).join(QChar::LineSeparator));
    }
    setTextColour(m_prompt, foreground);
    m_prompt->show();
    m_name->hide();
    m_tierRow->hide();
    // The circle turns transparent instead of being hidden, so it keeps its width and the prompt
    // stays centred between the two sides.
    m_trailing->setDisc(Qt::transparent, Qt::transparent, false);
    m_button->setAccessibleName(m_prompt->text());
}

// Replaces the badge only when the type changes. A picture from the assets comes first; without
// one that loads, a drawn icon is used, and a type other than "vip" or "regular" gets the free
// one.
void RegionChooser::showBadge(const QString &type)
{
    if (m_badge && m_badgeType == type)
        return;
    m_badgeType = type;
    delete m_badge;
    m_badge = nullptr;
    const Skin &skin = Skin::current();
    // A picture that cannot be found and one that cannot be loaded both leave the pixmap null, so
    // one check below covers both.
    const std::optional<QString> picture = resolveAssetNow(tierBadgeTemplate(type));
    QPixmap pixmap;
    if (picture)
        pixmap = assets::pixmap(*picture, QSize(kBadgePicturePx, kBadgePicturePx), devicePixelRatioF());
    if (!pixmap.isNull()) {
        QLabel *label = plainLabel(m_tierRow);
        label->setPixmap(pixmap);
        m_badge = label;
    } else if (type == QLatin1String("vip")) {
        m_badge = vipBadgeIcon(kBadgeIconPx, m_tierRow);
    } else if (type == QLatin1String("regular")) {
        m_badge = regularBadgeIcon(skin, kBadgeIconPx, m_tierRow);
    } else {
        m_badge = freeBadgeIcon(skin, kBadgeIconPx, m_tierRow);
    }
    m_badge->setObjectName(QStringLiteral("regionTierBadge"));
    auto *layout = static_cast<QHBoxLayout *>(m_tierRow->layout());
    // The row holds a stretch, the tier label and a stretch, so index 1 puts the badge just before
    // the label. Deleting the old badge has already taken it out of the layout, which keeps the
    // index right.
    layout->insertWidget(1, m_badge);
}

// The line needs an admin and a selection with a definite node; otherwise it is hidden, also when
// an earlier build had shown it.
void RegionChooser::showAdminLine()
{
    const NodesStore *store = m_models.nodes;
    const UserModel *users = m_models.users;
    const bool admin = users && users->hasRole(kAdminRole);
    const std::optional<Node> node = store && store->selection() ? store->selection()->selected : std::nullopt;
    if (!admin || !node) {
        m_admin->hide();
        return;
    }
    QStringList parts;
    // Empty fields are left out, so no stray separators appear. Name "n1", no provider and the
    // ISPs "a" and "b" give "n1", the separator and "a, b".
    if (node->name && !node->name->isEmpty())
        parts.append(*node->name);
    if (node->provider && !node->provider->isEmpty())
        parts.append(*node->provider);
    if (node->isp && !node->isp->isEmpty())
        parts.append(node->isp->join(QStringLiteral(", ")));
    if (parts.isEmpty()) {
        m_admin->hide();
        return;
    }
    const QColor colour = node->disable ? QColor::fromRgba(kDisabledNode) : Skin::current().textColour();
    for (QString &part : parts)
        part = withoutDirectionOverrides(part);
    setTextColour(m_admin, colour);
    // The two no-break spaces widen the gap, and the ordinary space after them lets the wrapped
    // line break between parts.
    m_admin->setText(parts.join(QStringLiteral("\u00a0\u00a0 ")));
    m_admin->show();
}

// Called from within a build. The code is marked as waiting before the wait begins, so further
// builds in the meantime do not start another.
void RegionChooser::flagFailed(const QString &code)
{
    // The install source's flag stands in once it is known.
    QPointer<RegionChooser> self(this);
    m_flagWaits.insert(code);
    detach(awaitAliasFlag(m_models.nodes, [self, code] {
        if (!self)
            return;
        // The code moves from waiting to failed before the rebuild, so that build asks for the
        // replacement path instead of waiting again.
        self->m_flagWaits.remove(code);
        self->m_failedFlags.insert(code);
        self->rebuild();
    }));
}

void RegionChooser::onPressed()
{
    // The selection's tier wins over the account's, and with neither the type stays empty. The
    // signal goes out before the route opens, and both carry the same type.
    QString type;
    if (m_models.nodes && m_models.nodes->selection())
        type = m_models.nodes->selection()->type;
    else if (m_models.users && m_models.users->user())
        type = m_models.users->user()->type;
    emit nodesOpened(type);
    OpenRouteOptions options;
    options.params = QVariantMap{{QStringLiteral("type"), type}};
    openRoute(QStringLiteral("nodes"), this, options);
}

}  // namespace mirrow::app
