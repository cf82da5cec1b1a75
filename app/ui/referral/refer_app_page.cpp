/*
 * Shows a panel with a message, the app link as a QR code and as text, and a button that copies
 * it. The constructor lays out the lasting parts, a page frame around a scroll area around the
 * bordered panel, and rebuild fills the panel's column. The same rebuild runs on each language
 * change and empties the column first, so the texts and the link are read anew together.
 */
#include "refer_app_page.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "referral_values.h"
#include "referral_widgets.h"
#include "ui/shell/dialogs/clipboard.h"
#include "ui/shell/skin/button_styles.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/shell/widgets/page_frame.h"
#include "ui/shell/widgets/qr_code_view.h"
#include "ui/signin/signin_widgets.h"
#include "ui/shell/widgets/icon_engine.h"

namespace mirrow::app {
namespace {

constexpr int kReferQrSide = 150;
constexpr int kReferPanelInset = 20;
constexpr char32_t kCopyIcon = 0xE190;

QString referAppTitle() { return translateFirst({QStringLiteral("refer_app_title"), QStringLiteral("computer_refer_mobile")}); }

QLabel *centredText(const QString &text, bool bold, const char *name)
{
    QLabel *label = plainLabel(text);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(textFont(16, bold));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(Skin::current().textColour())));
    return label;
}

}  // namespace

ReferAppPage::ReferAppPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("referAppPage"));
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("referAppContent"));
    auto *outer = new QVBoxLayout(content);
    outer->setContentsMargins(kReferPanelInset, kReferPanelInset, kReferPanelInset, kReferPanelInset);
    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("referAppPanel"));
    const Skin &skin = Skin::current();
    // Selected by object name, because labels are frames too: a plain QFrame rule would draw this
    // border around the texts in the panel as well.
    panel->setStyleSheet(QStringLiteral("QFrame#referAppPanel { background: %1; border: 1px solid %2; border-radius: 12px; }")
                             .arg(cssColour(skin.values().card), cssColour(skin.accent())));
    m_panelColumn = new QVBoxLayout(panel);
    m_panelColumn->setContentsMargins(kReferPanelInset, kReferPanelInset, kReferPanelInset, kReferPanelInset);
    m_panelColumn->setSpacing(14);
    // Equal stretches above and below keep the panel in the middle while the page is taller than
    // it.
    outer->addStretch(1);
    outer->addWidget(panel);
    outer->addStretch(1);

    QScrollArea *scroll = pageScrollArea(content, "referAppScroll");

    m_frame = new PageFrame({.body = scroll, .titleText = referAppTitle()});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    connect(&LocaleModel::instance(), &Listenable::changed, this, &ReferAppPage::rebuild);
    rebuild();
}

void ReferAppPage::rebuild()
{
    retitle(m_frame, referAppTitle());
    clearLayout(m_panelColumn, true);
    // The old button goes with the cleared column, and without a link no new one follows, so the
    // pointer must not outlive it.
    m_copy = nullptr;
    m_link = referAppLink();
    m_panelColumn->addWidget(centredText(translateFirst({QStringLiteral("refer_app_msg"), QStringLiteral("refer_computer_body")}), false,
                                         "referAppMessage"));
    // Without a link the message is all the panel holds, and m_copy stays null.
    if (m_link.isEmpty())
        return;
    auto *qrBox = new QFrame;
    qrBox->setObjectName(QStringLiteral("referAppQrBox"));
    qrBox->setStyleSheet(QStringLiteral("QFrame#referAppQrBox { background: white; }"));
    auto *qrColumn = new QVBoxLayout(qrBox);
    qrColumn->setContentsMargins(0, 0, 0, 0);
    auto *qr = new QrCodeView(m_link, kReferQrSide);
    qr->setObjectName(QStringLiteral("referAppQr"));
    if (qr->encoded()) {
        qrBox->setFixedSize(kReferQrSide, kReferQrSide);
        qrColumn->addWidget(qr, 0, Qt::AlignCenter);
    } else {
        // The view has neither a parent nor a layout yet, so it has to be deleted here. The link
        // then stands in as text, in a box left free to grow with its wrapped lines instead of the
        // fixed 150 by 150.
        delete qr;
        QLabel *stand = centredText(m_link, true, "referAppQrText");
        // The box is white under any skin, so the skin's text colour set by centredText is
        // replaced; a light one would vanish here.
        stand->setStyleSheet(QStringLiteral("color: black;"));
        qrColumn->setContentsMargins(8, 8, 8, 8);
        qrColumn->addWidget(stand);
    }
    m_panelColumn->addWidget(qrBox, 0, Qt::AlignHCenter);

    QLabel *linkText = centredText(m_link, true, "referAppLink");
    linkText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    linkText->setStyleSheet(QStringLiteral("color: %1; border-bottom: 2px solid %2; padding-bottom: 2px;")
                                .arg(cssColour(Skin::current().textColour()), cssColour(Skin::current().accent())));
    // Across the panel: a long link wraps instead of being cut.
    m_panelColumn->addWidget(linkText);

    m_copy = new QPushButton(translate(QStringLiteral("copy_to_clipboard")));
    m_copy->setObjectName(QStringLiteral("referAppCopyButton"));
    m_copy->setIcon(pictureIcon(iconPixmap(kCopyIcon, 20, Skin::current().values().onAccent, devicePixelRatioF())));
    m_copy->setFont(textFont(16, true));
    applyButtonStyle(m_copy, ButtonStyleName::Compact);
    // Captured by value, so the button copies the link it was built with and the slot does not
    // depend on m_link. The copy runs as a detached task because a slot cannot wait for it.
    const QString link = m_link;
    connect(m_copy, &QPushButton::clicked, this, [this, link] { detach(copyToClipboard(this, link)); });
    m_panelColumn->addWidget(m_copy, 0, Qt::AlignHCenter);
}

}  // namespace mirrow::app
