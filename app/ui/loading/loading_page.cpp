#include "loading_page.h"

#include <QGuiApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>

#include "core/logs/app_log.h"
#include "loading_bar.h"
#include "splash_state.h"
#include "ui/shell/dialogs/dialog_icons.h"
#include "ui/shell/skin/assets.h"
#include "ui/shell/skin/page_background.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/shell/widgets/page_frame.h"
#include "ui/shell/screen_disposal.h"

namespace mirrow::app {
namespace {

constexpr int kLogoHeight = 153;  // px
// The window's first width less the column's insets.
constexpr int kLogoMaxWidth = 340;  // px
constexpr int kBarInset = 40;     // px on each side of the bar
constexpr int kErrorPixels = 14;
// The loading pictures are square.
constexpr int kPictureSide = 180;  // px
// The road starts this long after the page was shown when no frame of it has been drawn by then.
constexpr auto kUnpaintedStart = std::chrono::seconds(3);

const QString kLogoTemplate = QStringLiteral("assets/images/alias/{{source}}/logo{{lang}}.png");
const QString kLoadingTemplate = QStringLiteral("assets/images/themes/{{theme}}/loading.png");
const QString kSourceIconTemplate = QStringLiteral("assets/images/alias/{{source}}/icon.png");

QLabel *logoView(QWidget *parent)
{
    auto *logo = plainLabel(parent);
    logo->setObjectName(QStringLiteral("loadingLogo"));
    logo->setAlignment(Qt::AlignCenter);
    logo->setFixedHeight(kLogoHeight);
    const QString path = resolveAssetNow(kLogoTemplate).value_or(QString::fromLatin1(kFallbackAsset));
    logo->setProperty("assetPath", path);
    // Fitted inside the box: the logos are wider than high, so the width of the column limits them. Drawn
    // at the screen's own density, as the splash picture is: the first frame waits for this drawing, and a
    // picture drawn denser than the screen only costs time and is scaled down coarsely.
    logo->setPixmap(assets::pixmap(path, QSize(kLogoMaxWidth, kLogoHeight), parent->devicePixelRatioF()));
    return logo;
}

}  // namespace

QCoro::Task<> drawSplashPicturesAhead()
{
    // The page's own paths, sizes and density (a widget not yet in a window draws at the application's).
    const qreal ratio = qGuiApp->devicePixelRatio();
    QList<assets::PictureRequest> requests{
        {resolveAssetNow(kLogoTemplate).value_or(QString::fromLatin1(kFallbackAsset)), QSize(kLogoMaxWidth, kLogoHeight),
         ratio}};
    if (const std::optional<QString> picture = resolveAssetNow(kLoadingTemplate))
        requests.append({*picture, QSize(kPictureSide, kPictureSide), ratio});
    QCoro::Task<> drawing = assets::drawAhead(std::move(requests));
    co_await std::move(drawing);
}

LoadingPage::LoadingPage(SplashStarter &road, QWidget *parent) : LoadingPage(parent, SplashRoadStart::Never)
{
    m_road = &road;
    m_started = false;
}

LoadingPage::LoadingPage(QWidget *parent, SplashRoadStart)
    : QWidget(parent), m_state(std::make_shared<SplashState>()), m_started(true)
{
    setObjectName(QStringLiteral("loadingPage"));
    debugLog(QStringLiteral("App Init"));
    const Skin &skin = Skin::current();

    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("loadingBody"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(kBarInset, 0, kBarInset, 0);
    column->setSpacing(0);
    // Space around the children: equal stretches between and half at both ends.
    column->addStretch(1);
    column->addWidget(logoView(body));
    column->addStretch(2);

    m_bar = new LoadingBar(skin.accent(), skin.textColour(), body);
    m_bar->setObjectName(QStringLiteral("loadingProgress"));
    column->addWidget(m_bar);

    m_error = plainLabel(body);
    m_error->setObjectName(QStringLiteral("loadingError"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setFont(textFont(kErrorPixels));
    // Its colour from the palette: a style sheet of its own would be parsed before the first frame.
    QPalette errorPalette = m_error->palette();
    errorPalette.setColor(QPalette::WindowText, skin.textColour());
    m_error->setPalette(errorPalette);
    m_error->hide();
    column->addSpacing(8);
    column->addWidget(m_error);
    column->addStretch(2);

    QWidget *picture = assetImageOrFallback(resolveAssetNow(kLoadingTemplate), {}, QSize(kPictureSide, kPictureSide),
                                            nullptr, body);
    picture->setObjectName(QStringLiteral("loadingPicture"));
    column->addWidget(picture, 0, Qt::AlignHCenter);
    column->addStretch(1);

    // An empty box as title: the splash shows no title and no source icon in its bar.
    auto *noTitle = new QWidget;
    noTitle->setObjectName(QStringLiteral("loadingNoTitle"));
    noTitle->setFixedSize(0, 0);
    m_frame = new PageFrame({.body = body, .titleView = noTitle, .background = plainPageBackground(skin)}, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    m_frame->installEventFilter(this);

    m_state->page = this;
    m_state->changed = [this] { refresh(); };
    refresh();
}

LoadingPage::~LoadingPage()
{
    // The road runs on after the page; it only learns that nobody shows its progress any more.
    ScreenDisposal(this)
        .step([state = m_state] {
            state->mounted = false;
            state->changed = nullptr;
        })
        .run();
}

bool LoadingPage::eventFilter(QObject *watched, QEvent *event)
{
    // The frame paints the whole page (its background), so its first paint is the splash's first frame.
    if (watched == m_frame && event->type() == QEvent::Paint)
        startRoadSoon();
    return QWidget::eventFilter(watched, event);
}

void LoadingPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window that is shown but never drawn (started minimised) still starts the road, a little later.
    QTimer::singleShot(kUnpaintedStart, this, &LoadingPage::startRoadSoon);
}

void LoadingPage::startRoadSoon()
{
    if (m_started)
        return;
    m_started = true;
    // Queued from the first paint: the road's work, and whatever it leaves running, never delays the
    // first frame of the splash. The source's icon is resolved then too, only to fill the asset cache
    // for the pages that follow.
    QTimer::singleShot(0, this, [state = m_state, road = m_road] {
        resolveAssetNow(kSourceIconTemplate);
        road->startSplash(state);
    });
}

void LoadingPage::refresh()
{
    m_bar->setProgress(int(splashProgress(m_state->step) * LoadingBar::kMaximum), splashProgressText(m_state->step));
    m_error->setVisible(m_state->errorText.has_value());
    m_error->setText(m_state->errorText.value_or(QString()));
    // The road moves on once discovery has found a host: the warning that the service cannot be reached,
    // shown from the splash's first frame, goes with it.
    m_frame->refreshHostIcons();
}

}  // namespace mirrow::app
