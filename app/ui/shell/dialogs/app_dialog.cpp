#include "app_dialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/values/html_check.h"
#include "core/i18n/locale_model.h"
#include "core/identity/device_context.h"
#include "ui/shell/skin/button_styles.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/checkbox_row.h"
#include "ui/shell/widgets/html_content_view.h"
#include "ui/shell/widgets/icon_view.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/shell/widgets/progress_spinner.h"
#include "ui/shell/widgets/scroll_hint_view.h"
#include "ui/shell/widgets/icon_engine.h"

namespace mirrow::app {
namespace {

constexpr int kTitleSize = 26;
constexpr int kParagraphSize = 16;
// Line height of HTML paragraphs, in percent of the font size.
constexpr int kHtmlLineHeight = 138;
constexpr int kRuleThickness = 2;
constexpr int kButtonHeight = 50;
constexpr int kButtonLabelSize = 20;
constexpr int kCloseIconSize = 30;
constexpr int kCloseIconMargin = 10;
constexpr int kSurfaceRadius = 12;
// A large screen shows dialogs no wider than this.
constexpr int kLargeScreenWidth = 400;
// Room kept free beside the dialog, as standard dialogs do.
constexpr int kHorizontalInset = 40;
constexpr int kMinimumWidth = 280;
constexpr QMargins kBodyInsets{24, 24, 24, 20};
constexpr int kPartSpacing = 12;
// The room a dialog is measured for before it is placed: a window of the usual size.
constexpr QSize kUsualRoom{420, 720};

// The dialog's column. The layer centres the dialog at its own width however wide the room it offers (Qt
// asks a centred widget its height at the room's width all the same): the height it needs there is the one
// at its own width, where its text is laid out anyway.
class DialogColumn final : public QVBoxLayout {
public:
    explicit DialogColumn(AppDialog *dialog) : QVBoxLayout(dialog), m_dialog(dialog) {}
    int heightForWidth(int width) const override
    {
        return QVBoxLayout::heightForWidth(qMin(width, m_dialog->shownWidth()));
    }

private:
    const AppDialog *m_dialog;
};

}  // namespace

AppDialog::AppDialog(AppDialogConfig config, QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("appDialog"));
    setFocusPolicy(Qt::StrongFocus);
    if (!config.message.isEmpty())
        m_paragraphs.append(config.message);
    m_paragraphs.append(config.paragraphs);
    m_progress = qobject_cast<ProgressSpinner *>(config.icon) != nullptr;
    m_showCloseIcon = config.showCloseIcon;

    auto *layout = new DialogColumn(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_body = new ScrollHintView(buildBody(config), kBodyInsets, this);
    layout->addWidget(m_body);

    if (m_showCloseIcon) {
        m_close = new QToolButton(this);
        m_close->setObjectName(QStringLiteral("dialog_close_button"));
        m_close->setAccessibleName(translate(QStringLiteral("close"), QStringLiteral("Close")));
        m_close->setCursor(Qt::PointingHandCursor);
        m_close->setAutoRaise(true);
        m_close->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
        m_close->setIcon(glyphIcon(icons::kDialogClose, Qt::black));
        m_close->setIconSize(QSize(kCloseIconSize, kCloseIconSize));
        m_close->setFixedSize(kCloseIconSize + 2 * kCloseIconMargin, kCloseIconSize + 2 * kCloseIconMargin);
        connect(m_close, &QToolButton::clicked, this, [this] { closeDialogLayer(this, QVariant()); });
        m_close->raise();
    }
}

QWidget *AppDialog::buildBody(AppDialogConfig &config)
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("appDialogContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kPartSpacing);

    if (!config.customContent.isEmpty()) {
        for (QWidget *view : config.customContent)
            column->addWidget(view);
        delete config.icon;
        delete config.extraContent;
        return content;
    }
    if (config.icon)
        column->addWidget(config.icon, 0, Qt::AlignHCenter);
    if (!config.title.isEmpty()) {
        QLabel *title = plainLabel(config.title, content);
        title->setObjectName(QStringLiteral("dialogTitle"));
        title->setWordWrap(true);
        title->setAlignment(Qt::AlignCenter);
        title->setFont(textFont(kTitleSize, true));
        const QColor colour = config.titleColor.isValid() ? config.titleColor : Skin::current().accent();
        title->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(colour)));
        // With no icon above it the title would run under the close icon in the corner: it keeps clear of it.
        if (config.showCloseIcon && !config.icon) {
            const int clear = kCloseIconSize + 2 * kCloseIconMargin - kBodyInsets.left();
            title->setContentsMargins(clear, 0, clear, 0);
        }
        column->addWidget(title);
    }
    for (qsizetype i = 0; i < m_paragraphs.size(); ++i) {
        if (i > 0) {
            auto *rule = new QFrame(content);
            rule->setObjectName(QStringLiteral("dialogRule"));
            rule->setFixedHeight(kRuleThickness);
            rule->setStyleSheet(QStringLiteral("background-color: %1; border: none;").arg(cssColour(Skin::current().accent())));
            column->addWidget(rule);
        }
        QWidget *paragraph = paragraphView(m_paragraphs.at(i), config.textAlign, content);
        if (auto *html = qobject_cast<HtmlContentView *>(paragraph))
            m_htmlParagraphs.append(html);
        column->addWidget(paragraph);
    }
    // Before the body's first layout asks their sizes: at the width and height the dialog has in a window of
    // the usual size, which the dialog corrects once it has a parent (its window's style asks its sizes as it
    // is put in, before it hears of the parent) and a size of its own.
    preferParagraphWidth(shownWidth());
    limitParagraphHeights(kUsualRoom.height());
    if (!config.hideButton) {
        auto *button = new QPushButton(
            config.buttonLabel.isEmpty() ? translate(QStringLiteral("popup_dismiss")) : config.buttonLabel, content);
        button->setObjectName(QStringLiteral("popup_dismiss_button"));
        button->setAccessibleName(button->text());
        applyButtonStyle(button, ButtonStyleName::Wide);
        button->setFont(textFont(kButtonLabelSize, true));
        button->setFixedHeight(kButtonHeight);
        button->setSizePolicy(config.fullWidthButton ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Fixed);
        connect(button, &QPushButton::clicked, this, [this] { closeDialogLayer(this, true); });
        column->addSpacing(4);
        column->addWidget(button, 0, config.fullWidthButton ? Qt::Alignment() : Qt::AlignHCenter);
        m_button = button;
    }
    if (config.checkboxValue && !config.checkboxLabel.isEmpty() && config.onCheckboxChanged)
        column->addWidget(new CheckboxRow(*config.checkboxValue, config.checkboxLabel, config.onCheckboxChanged, content));
    if (config.extraContent)
        column->addWidget(config.extraContent);
    return content;
}

QWidget *AppDialog::paragraphView(const QString &text, Qt::Alignment align, QWidget *parent) const
{
    const QString colour = m_progress ? QStringLiteral("white") : QStringLiteral("black");
    if (containsHtml(text)) {
        auto *html = new HtmlContentView(parent);
        html->setObjectName(QStringLiteral("dialogParagraph"));
        html->setProperty("html", true);
        html->setFont(textFont(kParagraphSize));
        html->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
        html->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        html->setFragment(text, htmlBodyStyle(m_progress ? QColor(Qt::white) : QColor(Qt::black), std::nullopt,
                                              kHtmlLineHeight / 100.0));
        return html;
    }
    QLabel *label = plainLabel(text, parent);
    label->setObjectName(QStringLiteral("dialogParagraph"));
    label->setWordWrap(true);
    label->setFont(textFont(kParagraphSize));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
    label->setAlignment(align | Qt::AlignTop);
    return label;
}

void AppDialog::preferParagraphWidth(int dialogWidth)
{
    // A long text laid out unwrapped for its longest line, or at a label's width, would be laid out at widths
    // it never shows at: the dialog's layouts take the paragraph's width from the dialog's alone.
    for (HtmlContentView *html : m_htmlParagraphs)
        html->setPreferredWidth(qMax(1, dialogWidth - kBodyInsets.left() - kBodyInsets.right()));
}

void AppDialog::limitParagraphHeights(int tallest)
{
    // Past the body's height a paragraph's height decides nothing but the body's scroll range, which can follow
    // the first frame: a longer text is measured only until it is known to pass the body's, and in full once
    // it has painted.
    for (HtmlContentView *html : m_htmlParagraphs)
        html->setExactUpTo(tallest);
}

int AppDialog::tallestBody() const
{
    // The body is as tall as the dialog, which the layer makes no taller than the room it has (one sized by hand
    // may be taller).
    const QWidget *area = parentWidget();
    return area ? qMax(area->height(), height()) : 0;
}

int AppDialog::widthFor(int available, bool largeScreen)
{
    const int width = qMax(qMin(kMinimumWidth, available), available - 2 * kHorizontalInset);
    return largeScreen ? qMin(width, kLargeScreenWidth) : width;
}

int AppDialog::shownWidth() const
{
    const QWidget *area = parentWidget();
    return widthFor(area ? area->width() : kUsualRoom.width(), DeviceContext::current().largeScreen);
}

QSize AppDialog::sizeHint() const
{
    const int width = shownWidth();
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : layout()->sizeHint().height();
    return QSize(width, height);
}

void AppDialog::paintEvent(QPaintEvent *)
{
    if (m_progress)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(rect()), kSurfaceRadius, kSurfaceRadius);
}

void AppDialog::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    preferParagraphWidth(width());
    limitParagraphHeights(tallestBody());
    if (m_close)
        m_close->move(width() - m_close->width(), 0);
}

void AppDialog::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::ParentChange)
        limitParagraphHeights(tallestBody());
}

void AppDialog::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_button && m_button->isEnabled()) {
        m_button->click();
        return;
    }
    QFrame::keyPressEvent(event);
}

AsyncResult<QVariant> showAppDialog(QWidget *context, AppDialogConfig config, const DialogOptions &options)
{
    return showDialogLayer(context, new AppDialog(std::move(config)), options);
}

}  // namespace mirrow::app
