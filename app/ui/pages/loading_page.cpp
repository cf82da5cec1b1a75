/*
 * Shows the start-up progress and any error, both read from a SplashState that the page shares
 * with the splash road. The first show event hands that state to the starter; whenever the state
 * reports a change, refresh copies its step and error into the widgets.
 */
#include "loading_page.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/logs/app_log.h"
#include "splash_state.h"

namespace mirrow::app {
namespace {

// The bar counts in thousandths so the rounding of the percentage stays the road's.
constexpr int kBarScale = 1000;

}  // namespace

LoadingPage::LoadingPage(QWidget *parent) : QWidget(parent), m_state(std::make_shared<SplashState>())
{
    setObjectName(QStringLiteral("loadingPage"));
    debugLog(QStringLiteral("App Init"));
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    auto *name = new QLabel(LocaleModel::instance().appDisplayName(), this);
    name->setObjectName(QStringLiteral("loadingLogo"));
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);
    layout->addStretch(1);

    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("loadingProgress"));
    m_bar->setRange(0, kBarScale);
    m_bar->setTextVisible(false);
    layout->addWidget(m_bar);
    m_percent = new QLabel(this);
    m_percent->setObjectName(QStringLiteral("loadingPercent"));
    m_percent->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_percent);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("loadingError"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_error->hide();
    layout->addWidget(m_error);
    layout->addStretch(2);

    // The callback holds a plain pointer to the page, so it must be removed before the page goes.
    m_state->page = this;
    m_state->changed = [this] { refresh(); };
    refresh();
}

// The state is shared and can outlive the page. Clearing the callback keeps a later change from
// calling refresh on a destroyed page, and the flag records that the page is gone.
LoadingPage::~LoadingPage()
{
    m_state->mounted = false;
    m_state->changed = nullptr;
}

// A page can be hidden and shown again; the flag lets the road start only once.
void LoadingPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    // After the first frame: the road's work never delays the first paint of the splash.
    QTimer::singleShot(0, this, [state = m_state] { splashStarter()(state); });
}

// A progress of 0.25 puts the bar at 250 of 1000. Without an error the label is hidden and
// emptied.
void LoadingPage::refresh()
{
    m_bar->setValue(int(splashProgress(m_state->step) * kBarScale));
    m_percent->setText(splashProgressText(m_state->step));
    m_error->setVisible(m_state->errorText.has_value());
    m_error->setText(m_state->errorText.value_or(QString()));
}

}  // namespace mirrow::app
