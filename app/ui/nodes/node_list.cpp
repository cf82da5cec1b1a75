/*
 * Shows the nodes of one type as a tree of groups and regions, or a message when there are none. A
 * change in the node store, the user or the language leads to rebuild(), which gathers the input,
 * has buildNodeListRows() turn it into rows, replaces the model's content and reapplies the
 * expansion. Choosing a row goes through activate(), which opens or closes a group or starts a
 * region test. Two fields outlive the rebuilds: m_toggled holds the groups the user opened or
 * closed, and m_flags the flag pictures already loaded.
 */
#include "node_list.h"

#include <QLabel>

#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScroller>
#include <QTreeView>
#include <QVBoxLayout>

#include "api/session/user_model.h"
#include "core/analytics/analytics_service.h"
#include "core/config/remote_config.h"
#include "core/guarded_scope.h"
#include "core/i18n/country_choice.h"
#include "core/i18n/locale_model.h"
#include "core/secure/secure_store.h"
#include "core/service_locator.h"
#include "node_list_delegate.h"
#include "node_list_model.h"
#include "node_list_rows.h"
#include "ui/shell/skin/assets.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "vpn/nodes/nodes_store.h"
#include "vpn/region_test/region_test.h"

namespace mirrow::app {
namespace {

// Masked names live in secure storage under this (historically misspelt) key.
const QString kMaskedNamesKey = QStringLiteral("maskedNoded");
// Flags are drawn in a box of this aspect, 30 px high.
constexpr double kFlagAspect = 1.5;

// Takes the text by value because callers detach this coroutine: a reference could dangle once the
// write suspends.
QCoro::Task<> storeMaskedNames(QString text)
{
    std::optional<QString> value = std::move(text);
    auto write = secureWrite(kMaskedNamesKey, value);
    co_await write;
}

}  // namespace

NodeList::NodeList(QString type, NodesStore *store, UserModel *users, QWidget *parent)
    : QWidget(parent), m_type(std::move(type)), m_store(store), m_users(users)
{
    setObjectName(QStringLiteral("nodeList_") + m_type);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_model = new NodeListModel(this);
    m_view = new QTreeView(this);
    m_view->setObjectName(QStringLiteral("nodeListView"));
    m_view->setAccessibleName(QStringLiteral("nodes"));
    m_view->setHeaderHidden(true);
    m_view->setRootIsDecorated(false);
    m_view->setIndentation(16);
    m_view->setFrameShape(QFrame::NoFrame);
    // Rows may differ in height; with uniform heights the view would measure one row and use that
    // size for the rest.
    m_view->setUniformRowHeights(false);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // activate() toggles groups itself and records the choice in m_toggled, which the view's own
    // toggling would bypass.
    m_view->setExpandsOnDoubleClick(false);
    m_view->setAttribute(Qt::WA_TranslucentBackground);
    m_view->viewport()->setAutoFillBackground(false);
    m_view->setModel(m_model);
    // The callback captures this list. The delegate belongs to the view and the view to the list,
    // so the callback is not kept beyond its owner.
    m_view->setItemDelegate(new NodeListDelegate(
        [this](const QString &region, int height) { return flagFor(region, height); }, m_view));
    layout->addWidget(m_view);
    m_empty = new QLabel(this);
    m_empty->setObjectName(QStringLiteral("nodeListEmpty"));
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setWordWrap(true);
    m_empty->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_empty->setContentsMargins(24, 32, 24, 0);
    m_empty->setStyleSheet(QStringLiteral("color: %1; font-size: 15px;").arg(cssColour(Skin::current().textColour())));
    m_empty->hide();
    layout->addWidget(m_empty, 1);
    connect(m_view, &QTreeView::clicked, this, &NodeList::activate);
    connect(m_view, &QTreeView::activated, this, &NodeList::activate);

    if (m_store)
        connect(m_store, &Listenable::changed, this, &NodeList::rebuild);
    if (m_users)
        connect(m_users, &Listenable::changed, this, &NodeList::rebuild);
    connect(&LocaleModel::instance(), &Listenable::changed, this, &NodeList::rebuild);
    rebuild();
}

NodeList::~NodeList() = default;

// Works without a store or a user model: the node data then stays at its defaults and the user
// counts as no administrator. The masking setting is read afresh on each call.
void NodeList::rebuild()
{
    LocaleModel &locale = LocaleModel::instance();
    NodeListInput input;
    input.type = m_type;
    input.admin = m_users && m_users->isAdmin();
    input.masking = RemoteConfig::instance().derived().nodeRegionMasking;
    if (m_store) {
        // value() gives an empty entry when the store has nothing for this type, so a missing type
        // needs no case of its own. The region names below work the same way for a missing
        // language.
        input.enabled = m_store->enabledNodes().value(m_type);
        input.disabled = m_store->disabledNodes().value(m_type);
        input.weights = m_store->regionWeights();
        input.selection = m_store->selection();
        input.regionNames = m_store->regionNames().value(locale.language());
    }
    const TranslationTable table = locale.table();
    // Gives none for a missing key, so the row builder can tell a missing translation from an
    // empty one. The table is captured by value and lives as long as the function.
    input.translation = [table](const QString &key) -> std::optional<QString> {
        const auto found = table.constFind(key);
        return found == table.constEnd() ? std::nullopt : std::optional<QString>(*found);
    };
    input.maskedTitle = [](const QString &index) {
        return translate(QStringLiteral("node_region_masking_name"), std::nullopt, {{QStringLiteral("index"), index}});
    };
    NodeListBuild built = buildNodeListRows(input);
    // Without masking, the names shared and stored earlier are left as they are.
    if (input.masking)
        writeMaskedNames(built.maskedNames);
    m_model->setRows(std::move(built.rows));
    // Expansion is held by the view per index, not by the rows, so it is set again once the new
    // rows are in. The empty index stands for the invisible root.
    restoreExpansion({});
    const bool empty = m_model->rowCount() == 0;
    m_empty->setText(translate(QStringLiteral("node_list_empty")));
    m_empty->setVisible(empty);
    m_view->setVisible(!empty);
}

// Walks the tree from `parent` down, going only into groups. The user's own choice wins over the
// row's default: a group whose row says expanded stays closed if m_toggled holds false for its
// key. Keys rather than indexes are remembered because indexes do not outlast a rebuild.
void NodeList::restoreExpansion(const QModelIndex &parent)
{
    for (int i = 0; i < m_model->rowCount(parent); ++i) {
        const QModelIndex index = m_model->index(i, 0, parent);
        const NodeListRow *row = m_model->rowAt(index);
        if (!row || !row->isGroup())
            continue;
        m_view->setExpanded(index, m_toggled.value(row->groupKey(), row->expanded));
        restoreExpansion(index);
    }
}

// The map of masked names is shared by the lists of all types. Only this type's entry is replaced,
// but the whole map is written out, since a single stored value holds every type and writing one
// alone would drop the others. The JSON has one object per type with its name pairs inside.
void NodeList::writeMaskedNames(const QHash<QString, QString> &names)
{
    auto &all = NodesStore::maskedNodeNames();
    all.insert(m_type, names);
    QJsonObject json;
    for (auto type = all.cbegin(); type != all.cend(); ++type) {
        QJsonObject entry;
        for (auto name = type.value().cbegin(); name != type.value().cend(); ++name)
            entry.insert(name.key(), name.value());
        json.insert(type.key(), entry);
    }
    const QString text = QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
    // While the secure store is not ready only the shared map in memory is updated; a later masked
    // rebuild writes it out.
    if (ServiceLocator::instance().isReady<SecureStore>())
        detach(storeMaskedNames(text));
}

// Dividers do nothing and groups only open or close; any other row starts a test of its region and
// logs the selection.
void NodeList::activate(const QModelIndex &index)
{
    const NodeListRow *row = m_model->rowAt(index);
    if (!row || row->kind == NodeRowKind::Divider)
        return;
    if (row->isGroup()) {
        const bool open = !m_view->isExpanded(index);
        // Recorded under the group's key so that restoreExpansion() finds the choice after the
        // next rebuild.
        m_toggled.insert(row->groupKey(), open);
        m_view->setExpanded(index, open);
        return;
    }
    if (!m_store)
        return;
    // The test is detached and may outlast this list, so it gets a QPointer, which turns null when
    // the list is destroyed.
    detach(testRegion(*m_store, m_type, row->region, row->nodes, QPointer<QWidget>(this)));
    detach(logAnalyticsEvent(QStringLiteral("node_select"), {{QStringLiteral("type"), m_type},
                                                            {QStringLiteral("region"), row->region}}));
}

// Pictures are cached per region and height, under keys such as "x@30" for region "x" at 30 px.
QPixmap NodeList::flagFor(const QString &region, int height)
{
    const QString key = region + QLatin1Char('@') + QString::number(height);
    if (const auto cached = m_flags.constFind(key); cached != m_flags.constEnd())
        return *cached;
    // The width is cut to whole pixels: a height of 30 gives 45, and 25 gives 37 rather than 37.5.
    const QSize box(int(height * kFlagAspect), height);
    const qreal ratio = devicePixelRatioF();
    QPixmap flag;
    if (m_store) {
        flag = assets::pixmap(flagAssetPath(m_store->missingFlagCodes(), region), box, ratio);
        // When the picture does not load, its country code is noted as missing and the path is
        // asked for once more with the updated set, which may lead to a different picture.
        if (flag.isNull()) {
            m_store->noteMissingFlagCode(regionCountryCode(region, true));
            flag = assets::pixmap(flagAssetPath(m_store->missingFlagCodes(), region), box, ratio);
        }
    }
    // A null picture is cached too, so a flag that cannot be loaded is not tried again on each
    // paint.
    m_flags.insert(key, flag);
    return flag;
}

}  // namespace mirrow::app
