/*
 * Measures how quickly a DNS resolver answers by sending it a fixed number of queries one after
 * another, and shows the outcome as a message or a table. build() creates the lasting widgets
 * once; redraw() fills them from m_statusKey and m_results, and runs again when the language
 * changes or a run starts or ends. A run is a coroutine started by the button: it updates those
 * two fields, collects one timing per attempt and hands the list to summarizeDnsTimings().
 * m_running keeps runs from overlapping, and a QPointer tells the run after its waits whether the
 * panel still exists.
 */
#include "dns_speed_test_panel.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <limits>

#include <qcoro/qcorotimer.h>

#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "ui/content/ad_parts.h"
#include "ui/shell/skin/button_styles.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/kit_helpers.h"

namespace mirrow::app {
namespace {

constexpr int kDnsTitleSize = 26;
constexpr int kDnsHeadingSize = 18;
constexpr int kDnsButtonTextSize = 20;
constexpr int kDnsButtonHeight = 50;
// The button's width on wide windows; narrower ones give it their whole width.
constexpr int kDnsWideButtonWidth = 400;
constexpr int kDnsTableTextSize = 15;

// Two decimals whatever the value, independent of the locale: 12.3333 becomes "12.33" and 12
// becomes "12.00".
QString millisecondsText(double value) { return QString::number(value, 'f', 2); }

// Text in the skin's colour for text on its pages (the panel sits on the page).
void inkLabel(QLabel *label)
{
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(cssColour(Skin::current().textColour())));
}

// Callers pass only the horizontal alignment; the vertical centring is added here.
QLabel *tableCell(const QString &text, bool bold, Qt::Alignment alignment, QWidget *parent)
{
    QLabel *cell = plainLabel(text, parent);
    cell->setFont(textFont(kDnsTableTextSize, bold));
    cell->setAlignment(alignment | Qt::AlignVCenter);
    inkLabel(cell);
    return cell;
}

}  // namespace

// The empty braces take the pacing's defaults: 3000 ms for an answer and 1000 ms of pause.
DnsSpeedTestPanel::DnsSpeedTestPanel(QWidget *parent) : DnsSpeedTestPanel(configuredDnsResolver(), {}, parent) {}

// build() must come before redraw(), which uses the widgets and the layout without checking them.
// The language connection has the panel as its receiver, so it ends with the panel.
DnsSpeedTestPanel::DnsSpeedTestPanel(DnsResolverAddress resolver, DnsSpeedTestPacing pacing, QWidget *parent)
    : QWidget(parent), m_resolver(std::move(resolver)), m_pacing(pacing), m_statusKey(QStringLiteral("dns_fast_test_msg"))
{
    setObjectName(QStringLiteral("dnsSpeedTestPanel"));
    build();
    redraw();
    connect(&LocaleModel::instance(), &Listenable::changed, this, &DnsSpeedTestPanel::redraw);
}

DnsSpeedTestPanel::~DnsSpeedTestPanel() = default;

void DnsSpeedTestPanel::build()
{
    const Skin &skin = Skin::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(12);

    m_title = plainLabel(this);
    m_title->setObjectName(QStringLiteral("dnsSpeedTestTitle"));
    m_title->setFont(textFont(kDnsTitleSize, true));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    m_title->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(cssColour(skin.accent())));
    column->addWidget(m_title);

    m_status = plainLabel(this);
    m_status->setObjectName(QStringLiteral("dnsSpeedTestStatus"));
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);
    m_status->setFont(textFont(kDnsTableTextSize));
    inkLabel(m_status);
    column->addWidget(m_status);

    m_table = new QWidget(this);
    m_table->setObjectName(QStringLiteral("dnsSpeedTestResults"));
    auto *tableColumn = new QVBoxLayout(m_table);
    tableColumn->setContentsMargins(0, 0, 0, 0);
    tableColumn->setSpacing(8);
    m_resultHeading = plainLabel(m_table);
    m_resultHeading->setFont(textFont(kDnsHeadingSize, true));
    m_resultHeading->setAlignment(Qt::AlignCenter);
    inkLabel(m_resultHeading);
    tableColumn->addWidget(m_resultHeading);
    auto *grid = new QFrame(m_table);
    grid->setObjectName(QStringLiteral("dnsSpeedTestTable"));
    // The object name in the selector keeps the card background on this frame; a bare declaration
    // would pass down to the widgets inside it.
    grid->setStyleSheet(QStringLiteral("#dnsSpeedTestTable { background: %1; border-radius: 8px; }").arg(cssColour(skin.values().card)));
    m_grid = new QGridLayout(grid);
    m_grid->setContentsMargins(16, 10, 16, 10);
    m_grid->setHorizontalSpacing(24);
    m_grid->setVerticalSpacing(6);
    // Column 0 takes the spare width, which pushes the values to the far edge of the card.
    m_grid->setColumnStretch(0, 1);
    tableColumn->addWidget(grid);
    column->addWidget(m_table);

    m_button = new QPushButton(this);
    m_button->setObjectName(QStringLiteral("dnsSpeedTestButton"));
    applyButtonStyle(m_button, ButtonStyleName::Wide);
    m_button->setFont(textFont(kDnsButtonTextSize, true));
    m_button->setFixedHeight(kDnsButtonHeight);
    column->addWidget(m_button);
    // The button stays enabled during a run; a press then is ignored by the run itself.
    connect(m_button, &QPushButton::clicked, this, [this] { detach(runDnsSpeedTest()); });
}

void DnsSpeedTestPanel::redraw()
{
    m_title->setText(translate(QStringLiteral("dns_fast_test_title")));
    m_button->setText(translate(QStringLiteral("dns_fast_test_btn")));
    m_button->setAccessibleName(m_button->text());
    const QWidget *window = this->window();
    // A panel without a parent is its own window, so its width says nothing about the
    // application's window and the narrow layout is used.
    const bool wide = window && window != this && window->width() >= kWideScreenWidth;
    // The two limits work as a pair: both at 400 they fix the width, while 0 and QWIDGETSIZE_MAX
    // lift a limit set by an earlier redraw.
    m_button->setMinimumWidth(wide ? kDnsWideButtonWidth : 0);
    m_button->setMaximumWidth(wide ? kDnsWideButtonWidth : QWIDGETSIZE_MAX);
    m_button->setSizePolicy(wide ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
    // With an empty alignment the layout stretches the button over its whole cell; a centred
    // button keeps its own width.
    layout()->setAlignment(m_button, wide ? Qt::AlignHCenter : Qt::Alignment());

    // The message and the table exclude each other, and m_results alone decides which one shows.
    m_status->setVisible(!m_results);
    m_table->setVisible(m_results.has_value());
    m_status->setText(translate(m_statusKey));
    if (!m_results)
        return;
    m_resultHeading->setText(translate(QStringLiteral("dns_fast_test_result")));
    // The cells are made anew on each redraw that has results, so the old ones must go first or
    // they would pile up in the same grid positions.
    clearLayout(m_grid);
    QWidget *grid = m_grid->parentWidget();
    const QList<std::pair<QString, QString>> rows{
        {translate(QStringLiteral("dns_fast_test_metric")), translate(QStringLiteral("dns_fast_test_value"))},
        {translate(QStringLiteral("dns_fast_test_attempts")), QString::number(kDnsAttempts)},
        {translate(QStringLiteral("dns_fast_test_successful")), QString::number(m_results->answered)},
        {translate(QStringLiteral("dns_fast_test_fastest")), millisecondsText(m_results->fastest)},
        {translate(QStringLiteral("dns_fast_test_slowest")), millisecondsText(m_results->slowest)},
        {translate(QStringLiteral("dns_fast_test_average")), millisecondsText(m_results->average)},
    };
    // List index and grid row part ways after the header: index 0 goes to grid row 0, the rule
    // takes row 1, and indexes 1 to 5 go to rows 2 to 6. The object names follow the list index,
    // so the average is dnsValue5 although it sits in grid row 6.
    for (int row = 0; row < rows.size(); ++row) {
        const bool header = row == 0;
        // The headers stand apart from the values under a thin rule.
        const int gridRow = row == 0 ? 0 : row + 1;
        QLabel *metric = tableCell(rows.at(row).first, header, Qt::AlignLeading, grid);
        QLabel *value = tableCell(rows.at(row).second, header, Qt::AlignTrailing, grid);
        metric->setObjectName(QStringLiteral("dnsMetric%1").arg(row));
        value->setObjectName(QStringLiteral("dnsValue%1").arg(row));
        m_grid->addWidget(metric, gridRow, 0);
        m_grid->addWidget(value, gridRow, 1);
        if (header) {
            auto *rule = new QFrame(grid);
            rule->setFixedHeight(1);
            rule->setStyleSheet(QStringLiteral("background: %1;").arg(cssColour(kDividerColour)));
            m_grid->addWidget(rule, 1, 0, 1, 2);
        }
    }
}

// Attempts run strictly in turn, so a slow answer delays the next query instead of overlapping it.
// When nothing answers at the standard pace, a run lasts about 5 * (3000 + 1000) ms = 20 s.
QCoro::Task<> DnsSpeedTestPanel::runDnsSpeedTest()
{
    if (m_running)
        co_return;
    // Set before the first co_await, so a press during the run already sees it. Dropping the old
    // results brings the message back in place of the table.
    m_running = true;
    m_statusKey = QStringLiteral("dns_fast_test_running_msg");
    m_results.reset();
    redraw();

    // The panel may go while a run waits; the run then ends without touching it.
    const QPointer<DnsSpeedTestPanel> self(this);
    // The run works on copies because the pause is read after the query's wait but before `self`
    // is checked, when m_pacing may no longer exist.
    const DnsResolverAddress resolver = m_resolver;
    const DnsSpeedTestPacing pacing = m_pacing;
    QList<double> timings;
    for (int attempt = 0; attempt < kDnsAttempts; ++attempt) {
        QCoro::Task<std::optional<qint64>> query = timeDnsQuery(resolver, pacing.answerTimeout);
        const std::optional<qint64> elapsed = co_await std::move(query);
        // Infinity marks an unanswered attempt, so the list keeps one entry per attempt and no
        // real time can be mistaken for a failure.
        timings.append(elapsed ? double(*elapsed) : std::numeric_limits<double>::infinity());
        co_await QCoro::sleepFor(pacing.pause);
        if (!self)
            co_return;
    }

    // Cleared before the signal goes out, so a slot on runFinished can start the next run straight
    // away.
    m_running = false;
    m_results = summarizeDnsTimings(timings);
    // With results the key keeps its running value, which stays unseen while the table shows.
    if (!m_results)
        m_statusKey = QStringLiteral("dns_fast_test_timeout");
    redraw();
    emit runFinished();
}

}  // namespace mirrow::app
