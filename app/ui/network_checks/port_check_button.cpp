/*
 * Finds out which of a few TCP ports on this machine accept a connection and shows the answers in
 * a dialog. A click starts checkLocalPorts(), which launches one probeLocalPort() coroutine per
 * port, gathers the results in port order, turns them into text with portCheckText() and passes
 * that to showPortCheckDialog(). Each probe owns its socket and timer and ends when the connection
 * succeeds, fails or runs out of time. The probes do not depend on the button, which is looked at
 * again only after the last of them has ended.
 */
#include "port_check_button.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QPixmap>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTcpSocket>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

#include "async/async_result.h"
#include "core/guarded_scope.h"
#include "ui/shell/dialogs/dialog_layer.h"
#include "ui/shell/skin/button_styles.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/shell/widgets/icon_engine.h"

namespace mirrow::app {
namespace {

constexpr int kPortDialogTitleSize = 18;
constexpr int kPortDialogTextSize = 13;
// Line height of the result text, in percent of its size.
constexpr int kPortDialogLineHeight = 140;
constexpr int kPortDialogWidth = 300;
constexpr int kPortDialogRadius = 12;
constexpr int kPortButtonIconSize = 18;
constexpr int kPortButtonIconGap = 6;
// The Material Icons font's "settings_ethernet": a small network mark beside the label.
constexpr IconGlyph kPortButtonIcon{IconFontFamily::MaterialIcons, 0xE8BE};

// The probe resumes from inside the socket's own signal, so the socket goes on the next turn.
struct DeleteProbeSocketLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

// The style hint matters when the system's fixed font has no match: it steers the substitution
// towards another monospace face.
QFont monospaceFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(kPortDialogTextSize);
    return font;
}

// The icon with room after it: the styled button draws its label right against the icon.
QIcon spacedIcon(IconGlyph glyph, const QColor &colour)
{
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    // The pixmap is sized in device pixels: 18 + 6 by 18 is 24 by 18 logical, which makes 48 by 36
    // at a ratio of 2. Setting the ratio before painting lets the painter work in logical units.
    QPixmap spaced(QSize(kPortButtonIconSize + kPortButtonIconGap, kPortButtonIconSize) * ratio);
    spaced.setDevicePixelRatio(ratio);
    // A new pixmap has undefined contents, so without this the gap beside the glyph could show
    // leftovers.
    spaced.fill(Qt::transparent);
    QPainter painter(&spaced);
    painter.drawPixmap(0, 0, glyphPixmap(glyph, kPortButtonIconSize, colour, ratio));
    // The painter has to let go of the pixmap before the icon is made from it.
    painter.end();
    return pictureIcon(spaced);
}

}  // namespace

// Three events can settle the outcome: a connection gives true, while a socket error or the
// deadline gives false. The address is the IPv4 loopback, so a program listening only on the IPv6
// one counts as closed.
QCoro::Task<bool> probeLocalPort(quint16 port, std::chrono::milliseconds limit)
{
    std::unique_ptr<QTcpSocket, DeleteProbeSocketLater> socket(new QTcpSocket);
    QTcpSocket *raw = socket.get();
    AsyncResult<bool> outcome;
    // The handlers capture `outcome` by value; the copies stand for the same pending result that
    // is awaited below.
    QObject::connect(raw, &QAbstractSocket::connected, raw, [outcome]() mutable { outcome.resolve(true); });
    QObject::connect(raw, &QAbstractSocket::errorOccurred, raw,
                     [outcome](QAbstractSocket::SocketError) mutable { outcome.resolve(false); });
    QTimer deadline;
    deadline.setSingleShot(true);
    // Qt's default coarse timer may be off by about 5 percent, some 15 ms of a 300 ms limit.
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, raw, [outcome]() mutable { outcome.resolve(false); });
    // The handlers and the deadline are in place before connecting, so even an immediate failure
    // is noticed.
    deadline.start(limit);
    raw->connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    const bool open = co_await outcome;
    // disconnect() drops the handlers of the socket's own signals but not the timer's, where the
    // socket is only the receiver; stopping the timer covers that one. Both come before abort(),
    // so closing the connection cannot report to an outcome already settled.
    deadline.stop();
    raw->disconnect();
    // Nothing is sent: the connection only shows that something listens.
    raw->abort();
    co_return open;
}

// With 1234 open and 9876 closed this gives "1234: OPEN", a line break and "9876: closed". There
// is no break after the last line, and an empty list gives an empty text.
QString portCheckText(const QList<LocalPortState> &states)
{
    QStringList lines;
    for (const LocalPortState &state : states)
        lines.append(QStringLiteral("%1: %2").arg(state.port).arg(state.open ? QStringLiteral("OPEN") : QStringLiteral("closed")));
    return lines.join(QLatin1Char('\n'));
}

void showPortCheckDialog(const QString &text, QWidget *context)
{
    const Skin &skin = Skin::current();
    const QString fill = cssColour(skin.pageBackgroundColour());
    const QString ink = cssColour(skin.textColour());

    auto *dialog = new QFrame;
    dialog->setObjectName(QStringLiteral("portCheckDialog"));
    dialog->setMinimumWidth(kPortDialogWidth);
    // The values go in through separate arg() calls because the radius is a number, and the form
    // taking several arguments accepts only strings.
    dialog->setStyleSheet(QStringLiteral("#portCheckDialog { background: %1; border-radius: %2px; }"
                                         "#portCheckDialog QLabel { color: %3; background: transparent; }")
                              .arg(fill)
                              .arg(kPortDialogRadius)
                              .arg(ink));
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(12);

    QLabel *title = plainLabel(QStringLiteral("Port check (127.0.0.1)"), dialog);
    title->setObjectName(QStringLiteral("portCheckTitle"));
    title->setFont(textFont(kPortDialogTitleSize, true));
    column->addWidget(title);

    // A read-only text view rather than a label: selectable and copyable, with room between the lines.
    auto *result = new QTextEdit(dialog);
    result->setObjectName(QStringLiteral("portCheckResult"));
    result->setAccessibleName(text);
    result->setReadOnly(true);
    result->setAcceptRichText(false);
    result->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    result->setFrameShape(QFrame::NoFrame);
    // With both scroll bars off the view has to be tall enough for its whole text, which the fixed
    // height below provides.
    result->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    result->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    result->setStyleSheet(QStringLiteral("QTextEdit { color: %1; background: transparent; }").arg(ink));
    result->document()->setDefaultFont(monospaceFont());
    result->document()->setDocumentMargin(0);
    result->setPlainText(text);
    // Line height belongs to the text's blocks, so it is merged in after setPlainText() has
    // created them, one block per line.
    QTextCursor cursor(result->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat spacing;
    spacing.setLineHeight(kPortDialogLineHeight, QTextBlockFormat::ProportionalHeight);
    cursor.mergeBlockFormat(spacing);
    // The height of wrapped text depends on its width, so the width is set before size() is read.
    // The height is then rounded up with 2 px to spare: 36.4 becomes 37 + 2 = 39.
    result->document()->setTextWidth(kPortDialogWidth);
    result->setFixedHeight(int(std::ceil(result->document()->size().height())) + 2);
    column->addWidget(result);

    auto *closeRow = new QHBoxLayout;
    closeRow->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Close"), dialog);
    close->setObjectName(QStringLiteral("portCheckClose"));
    close->setFont(textFont(15, true));
    close->setCursor(Qt::PointingHandCursor);
    // The button is flat and borderless, so keyboard focus needs a background of its own to be
    // visible.
    close->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 6px 12px; }"
                                        "QPushButton:focus { background: %2; border-radius: 6px; }")
                             .arg(ink, cssColour(skin.values().focusHighlight)));
    closeRow->addWidget(close);
    column->addLayout(closeRow);
    QObject::connect(close, &QPushButton::clicked, dialog, [dialog] { closeDialogLayer(dialog); });

    DialogOptions options;
    options.name = QStringLiteral("portCheck");
    // Without a window to show it in, the dialog is gone at once.
    const QPointer<QPushButton> closeButton(close);
    showDialogLayer(context, dialog, options);
    // Focus on Close lets the keyboard dismiss the dialog without tabbing there first.
    if (closeButton)
        closeButton->setFocus(Qt::PopupFocusReason);
}

PortCheckButton::PortCheckButton(QWidget *parent) : PortCheckButton(kCheckedLocalPorts, parent) {}

PortCheckButton::PortCheckButton(QList<quint16> ports, QWidget *parent)
    : QPushButton(QStringLiteral("Check Ports"), parent), m_ports(std::move(ports))
{
    setObjectName(QStringLiteral("portCheckButton"));
    // The base constructor has already set the label, so text() can serve as the accessible name.
    setAccessibleName(text());
    applyButtonStyle(this, ButtonStyleName::Compact);
    setIcon(spacedIcon(kPortButtonIcon, Skin::current().values().compactLabel));
    // Matches the spaced pixmap's 24 by 18 logical pixels; a smaller size would shrink the glyph
    // together with its gap.
    setIconSize(QSize(kPortButtonIconSize + kPortButtonIconGap, kPortButtonIconSize));
    connect(this, &QPushButton::clicked, this, [this] { detach(checkLocalPorts()); });
}

// Awaits the probes in port order, whichever ends first; one that has already ended hands over its
// result at once. Two ports that never answer take about 300 ms together, not 600.
QCoro::Task<> PortCheckButton::checkLocalPorts()
{
    const QPointer<PortCheckButton> self(this);
    // A copy, because the loop below goes on after waits during which the button may have been
    // destroyed.
    const QList<quint16> ports = m_ports;
    // Every probe starts before the first is awaited, so the check takes as long as the slowest alone.
    std::vector<QCoro::Task<bool>> probes;
    probes.reserve(size_t(ports.size()));
    for (quint16 port : ports)
        probes.push_back(probeLocalPort(port));
    QList<LocalPortState> states;
    for (qsizetype i = 0; i < ports.size(); ++i) {
        const bool open = co_await std::move(probes[size_t(i)]);
        states.append({ports.at(i), open});
    }
    // A hidden button is treated like a destroyed one: no dialog opens and checkFinished is not
    // emitted.
    if (!self || !self->isVisible())
        co_return;
    const QString text = portCheckText(states);
    showPortCheckDialog(text, self);
    emit self->checkFinished(text);
}

}  // namespace mirrow::app
