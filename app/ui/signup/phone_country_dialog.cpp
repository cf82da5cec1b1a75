/*
 * Shows one model row per country through a filter proxy that the search box drives. Each row
 * carries its ISO code in a role of its own, and a separate search text in the tooltip role.
 * Click, activation and Enter in the search box all end in choose, which reports the first choice
 * and closes the dialog layer. Indexes handed to choose belong to the proxy, not to the source
 * model.
 */
#include "phone_country_dialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <algorithm>

#include "core/i18n/country_choice.h"
#include "core/i18n/locale_model.h"
#include "phone_countries.h"
#include "ui/shell/dialogs/app_dialog.h"
#include "ui/shell/dialogs/dialog_layer.h"
#include "ui/shell/skin/assets.h"
#include "ui/shell/skin/button_styles.h"
#include "ui/shell/skin/theme.h"
#include "core/identity/device_context.h"
#include "ui/shell/widgets/icon_engine.h"

namespace mirrow::app {
namespace {

// Holds the ISO code of a row, so that choose and shownCountries need not parse the visible text.
constexpr int kIsoRole = Qt::UserRole + 1;
// The flags of the list: 4:3 pictures 18 px high.
constexpr QSize kFlagSize{24, 18};
// Room for about eight rows before the list scrolls.
constexpr int kListHeight = 360;
constexpr int kCornerRadius = 8;
constexpr QMargins kInsets{16, 16, 16, 16};
constexpr int kListTextSize = 15;
// The list's height is reckoned for at least this many rows.
constexpr int kMinimumListRows = 5;

}  // namespace

QPixmap phoneCountryFlag(const QString &isoCode, qreal devicePixelRatio)
{
    // An empty code would otherwise ask for a picture named ".png".
    if (isoCode.isEmpty())
        return {};
    // The pictures are named by lower-case code: "HK" loads "assets/images/flag/hk.png".
    return assets::pixmap(QStringLiteral("assets/images/flag/") + isoCode.toLower() + QStringLiteral(".png"), kFlagSize,
                          devicePixelRatio);
}

PhoneCountryDialog::PhoneCountryDialog(const QStringList &isoCodes, const QLocale &locale, QWidget *parent,
                                       bool withDialCodes)
    : QFrame(parent), m_search(new QLineEdit(this)), m_list(new QListView(this)), m_model(new QStandardItemModel(this)),
      m_filter(new QSortFilterProxyModel(this))
{
    setObjectName(QStringLiteral("phoneCountryDialog"));
    const QString label = translate(withDialCodes ? QStringLiteral("country_dial_code_search") : QStringLiteral("search_label"));
    m_search->setObjectName(QStringLiteral("phoneCountrySearch"));
    m_search->setPlaceholderText(label);
    m_search->setAccessibleName(label);
    m_search->setClearButtonEnabled(true);
    m_search->setFont(textFont(kListTextSize));
    setKitRole(m_search, "textField");

    // Read once for the whole list; the flags are made for this ratio and are not made again if
    // the dialog moves to another screen.
    const qreal ratio = devicePixelRatioF();
    for (const QString &code : isoCodes) {
        QString name = countryName(code, locale);
        if (name.isEmpty())
            name = code;
        // Without dial codes this stays empty, so typing "852" finds no row by its dial code.
        const QString dialCode = withDialCodes ? dialCodeOfCountry(code) : QString();
        auto *item = new QStandardItem(withDialCodes ? QStringLiteral("%1  %2").arg(name, dialCode) : name);
        item->setData(code, kIsoRole);
        // The search matches the name, the dial code and the ISO code.
        item->setData(QStringList{name, dialCode, code}.join(QLatin1Char(' ')), Qt::ToolTipRole);
        const QPixmap flag = phoneCountryFlag(code, ratio);
        if (!flag.isNull())
            item->setIcon(pictureIcon(flag));
        item->setEditable(false);
        m_model->appendRow(item);
    }
    m_filter->setSourceModel(m_model);
    // Name, dial code and ISO code sit in one string, so "852" and "hk" both find Hong Kong. The
    // view also shows this role as the row's tooltip.
    m_filter->setFilterRole(Qt::ToolTipRole);
    m_filter->setFilterCaseSensitivity(Qt::CaseInsensitive);
    m_list->setObjectName(QStringLiteral("phoneCountryList"));
    m_list->setModel(m_filter);
    m_list->setIconSize(kFlagSize);
    m_list->setUniformItemSizes(true);
    m_list->setFont(textFont(kListTextSize));
    // A short list takes only the room of its rows, but never so little that a search result is cramped.
    const int rows = std::max(int(isoCodes.size()), kMinimumListRows);
    // Measuring the first row needs the model, icon size and font set above, so this must come
    // after them. A list without countries has no row to measure and counts 30 px for each.
    const int rowHeight = isoCodes.isEmpty() ? kListTextSize * 2 : std::max(m_list->sizeHintForRow(0), 1);
    // With rows of 24 px, 3 countries count as 5 rows: 120 px, plus the frame and 4. 20 countries
    // would need 480 px and are held to 360, where the list scrolls.
    m_list->setFixedHeight(std::min(kListHeight, rows * rowHeight + 2 * m_list->frameWidth() + 4));
    m_list->setFrameShape(QFrame::NoFrame);

    // A search that matches no country says so where the rows would be.
    m_empty = new QLabel(translate(QStringLiteral("country_search_empty")), m_list->viewport());
    m_empty->setObjectName(QStringLiteral("phoneCountryNoMatch"));
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setWordWrap(true);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setFont(textFont(kListTextSize));
    m_empty->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(kMaterialGrey)));
    m_empty->hide();
    // A fixed string, not a pattern, so a typed "+" stands for itself. This connection must come
    // before the next one: slots run in the order they were connected, and the row count read
    // there has to be that of the new text.
    connect(m_search, &QLineEdit::textChanged, m_filter, &QSortFilterProxyModel::setFilterFixedString);
    connect(m_search, &QLineEdit::textChanged, this, [this] {
        // The label is a child of the viewport and no layout places it, so it is fitted to the
        // viewport's size whenever the text changes.
        m_empty->setGeometry(m_list->viewport()->rect());
        m_empty->setVisible(m_filter->rowCount() == 0);
    });
    connect(m_list, &QListView::activated, this, &PhoneCountryDialog::choose);
    connect(m_list, &QListView::clicked, this, &PhoneCountryDialog::choose);
    // Enter in the search box takes the first row left.
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        if (m_filter->rowCount() > 0)
            choose(m_filter->index(0, 0));
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kInsets);
    layout->addWidget(m_search);
    layout->addWidget(m_list, 1);
    // Focus given to the dialog lands in the search box, ready for typing.
    setFocusProxy(m_search);
}

QStringList PhoneCountryDialog::shownCountries() const
{
    QStringList out;
    // Reads through the proxy, so rows filtered out are left out.
    for (int row = 0; row < m_filter->rowCount(); ++row)
        out.append(m_filter->index(row, 0).data(kIsoRole).toString());
    return out;
}

QSize PhoneCountryDialog::sizeHint() const
{
    const QWidget *area = parentWidget();
    // The width follows the parent's, or 420 when there is none; the height is what the
    // constructor's layout asks for.
    const int width = AppDialog::widthFor(area ? area->width() : 420, DeviceContext::current().largeScreen);
    return QSize(width, layout()->sizeHint().height());
}

void PhoneCountryDialog::paintEvent(QPaintEvent *)
{
    // QFrame's own painting is not called. The corners outside the rounded white card are left
    // unpainted.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
}

void PhoneCountryDialog::choose(const QModelIndex &index)
{
    if (!index.isValid() || m_done)
        return;
    // Set before the signal, so that a second report arriving while countryChosen is being handled
    // is already ignored.
    m_done = true;
    const QString code = index.data(kIsoRole).toString();
    // Directly connected receivers run here, before the layer is closed; the same code is then
    // handed to the layer as its result.
    emit countryChosen(code);
    closeDialogLayer(this, code);
}

}  // namespace mirrow::app
