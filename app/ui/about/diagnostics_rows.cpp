/*
 * Builds the rows of a diagnostics view, with the text helpers they need. Each builder returns a
 * new row filled once from its arguments; nothing here updates a row later, so a changed value,
 * busy state or skin colour shows only in a row built anew. Shown values and hosts pass through
 * breakable(), while copy buttons, accessible names and the "host" property get the string
 * unaltered. The parts are children of their row, so deleting the row deletes them too.
 */
#include "diagnostics_rows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "ui/shell/dialogs/clipboard.h"
#include "ui/shell/dialogs/dialog_icons.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/icon_view.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/shell/widgets/progress_spinner.h"
#include "ui/shell/widgets/small_views.h"
#include "text/plain_text.h"

namespace mirrow::app {
namespace {

constexpr int kLabelColumn = 120;
constexpr int kSmallIcon = 18;
constexpr int kSpinnerDiameter = 16;
constexpr qreal kSpinnerStroke = 2;
constexpr int kRowText = 13;
// The leading FF is the alpha byte, which fromRgba() keeps: fully opaque.
const QColor kHealthyGreen = QColor::fromRgba(0xFF4CAF50);
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// The click handler holds its own copy of `value`, so the button goes on copying what the row was
// built with.
QWidget *copyButton(const QString &value, QWidget *parent)
{
    auto *button = new IconButton(icons::kCopy, kSmallIcon, toolIconColour(), parent);
    button->setObjectName(QStringLiteral("copyButton"));
    // Qt tooltips render text that looks like markup as rich text, hence the conversion here; the
    // accessible name below is plain text and needs none.
    button->setToolTip(text::plainForRichSurface(translate(QStringLiteral("copy_to_clipboard"))));
    button->setAccessibleName(translate(QStringLiteral("copy_to_clipboard")));
    QPointer<QWidget> context(button);
    QObject::connect(button, &IconButton::clicked, button, [context, value] {
        if (context)
            detach(copyToClipboard(context, value, value));
    });
    return button;
}

// A spinner in a box as wide as the test button it stands in for, so the row's other controls stay put.
QWidget *smallSpinner(QWidget *parent)
{
    auto *box = new QWidget(parent);
    // The temporary button exists only to be measured. It takes the same icon and size as the test
    // button in hostListRow(), and must keep doing so for the widths to match.
    box->setFixedWidth(IconButton(icons::kRunTest, kSmallIcon, Qt::white).sizeHint().width());
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *spinner = new ProgressSpinner(kSpinnerStroke, Skin::current().accent(), kSpinnerDiameter, box);
    spinner->setObjectName(QStringLiteral("hostBusy"));
    layout->addWidget(spinner, 0, Qt::AlignCenter);
    return box;
}

}  // namespace

QString sourceWithAge(const QString &source, const std::optional<QDateTime> &time, const QDateTime &now)
{
    if (!time)
        return source;
    // A time ahead of `now`, as after a clock change, counts as 0 seconds and reads "0s ago"
    // instead of a negative age.
    const qint64 seconds = std::max<qint64>(0, time->secsTo(now));
    QString age;
    // Integer division drops the remainder, so 172799 s, one second short of two days, still reads
    // "1d".
    if (seconds >= 86400)
        age = QString::number(seconds / 86400) + QLatin1Char('d');
    else if (seconds >= 3600)
        age = QString::number(seconds / 3600) + QLatin1Char('h');
    else if (seconds >= 60)
        age = QString::number(seconds / 60) + QLatin1Char('m');
    else
        age = QString::number(seconds) + QLatin1Char('s');
    return source + QStringLiteral(" \u00b7 ") + time->toLocalTime().toString(kTimeFormat) + QStringLiteral(" (") + age +
           QStringLiteral(" ago)");
}

// Appends a zero-width space (U+200B) after each separator and after 16 characters without a
// break: a 40-character hash gets one after characters 16 and 32, leaving a tail of 8. The result
// is for display only, since the added characters would spoil an address that is copied or
// compared.
QString breakable(const QString &text)
{
    static const QString kSeparators = QStringLiteral("/.:-_?&=,");
    constexpr int kLongestRun = 16;
    QString out;
    out.reserve(text.size() + text.size() / 4);
    int run = 0;
    for (const QChar c : text) {
        out.append(c);
        ++run;
        // A label can already wrap at white space, so the run starts again without an added break.
        if (c.isSpace()) {
            run = 0;
        } else if (kSeparators.contains(c) || run >= kLongestRun) {
            out.append(QChar(0x200B));
            run = 0;
        }
    }
    return out;
}

namespace {

BulletLinkRow *hostLink(const QString &host, QWidget *parent)
{
    auto *link = new BulletLinkRow(host, {}, parent);
    // The no-break space ties the bullet to the start of the host, so that a wrap can't leave the
    // bullet alone on a line.
    link->setText(QStringLiteral("\u2022\u00a0") + breakable(host));
    return link;
}

}  // namespace

QColor toolIconColour() { return Skin::current().values().toolIcon; }

QWidget *diagnosticsRow(const QString &label, const QString &value, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("diagnosticsRow"));
    row->setAccessibleName(label);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(8);
    QLabel *name = plainLabel(label, row);
    name->setObjectName(QStringLiteral("factLabel"));
    name->setFont(textFont(kRowText, true));
    // The same fixed width in each row lines the values up in a column; a longer label wraps
    // within it.
    name->setFixedWidth(kLabelColumn);
    const QString textColour = QStringLiteral("color: %1;").arg(cssColour(Skin::current().textColour()));
    name->setStyleSheet(textColour);
    name->setWordWrap(true);
    QLabel *text = plainLabel(breakable(value), row);
    // Without a name of its own the label would be announced by its text, which includes the added
    // break characters.
    text->setAccessibleName(value);
    text->setObjectName(QStringLiteral("factValue"));
    text->setFont(textFont(kRowText));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setStyleSheet(textColour);
    layout->addWidget(name, 0, Qt::AlignTop);
    // The value takes all the width left over, and top alignment keeps the label and the button
    // beside its first line when it wraps.
    layout->addWidget(text, 1, Qt::AlignTop);
    layout->addWidget(copyButton(value, row), 0, Qt::AlignTop);
    return row;
}

QWidget *hostListRow(const QString &host, std::function<void(const QString &)> test, bool busy, const QColor &iconColour,
                     QWidget *parent)
{
    const QColor colour = iconColour.isValid() ? iconColour : toolIconColour();
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("hostListRow"));
    row->setAccessibleName(host);
    row->setProperty("host", host);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(hostLink(host, row), 1);
    auto *copy = new IconButton(icons::kCopy, kSmallIcon, colour, row);
    copy->setObjectName(QStringLiteral("copyButton"));
    copy->setToolTip(text::plainForRichSurface(translate(QStringLiteral("copy_to_clipboard"))));
    QPointer<QWidget> context(copy);
    QObject::connect(copy, &IconButton::clicked, copy, [context, host] {
        if (context)
            detach(copyToClipboard(context, host, host));
    });
    layout->addWidget(copy);
    // `busy` is read only here. A busy row has no test button and never calls `test`, so a second
    // run can't be started from it.
    if (busy) {
        layout->addWidget(smallSpinner(row));
    } else {
        auto *run = new IconButton(icons::kRunTest, kSmallIcon, colour, row);
        run->setObjectName(QStringLiteral("testButton"));
        run->setAccessibleName(host);
        QObject::connect(run, &IconButton::clicked, row, [test = std::move(test), host] {
            // Calling an empty std::function throws, so a row built without a test has a button
            // that does nothing.
            if (test)
                test(host);
        });
        layout->addWidget(run);
    }
    return row;
}

// The sign of `status.status` picks the row's look: 0 is still running (spinner, start time only),
// above 0 succeeded (green check mark), below 0 failed (red cross).
QWidget *hostStatusRow(const QString &host, const HostStatus &status, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("hostStatusRow"));
    row->setAccessibleName(host);
    row->setProperty("host", host);
    row->setProperty("status", status.status);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(hostLink(host, row), 1);
    QString when = status.start.toLocalTime().toString(kTimeFormat);
    // The duration is added once there is a result, good or bad: a status of -1 with a duration of
    // 85 appends "85ms" after the start time.
    if (status.status != 0)
        when += QStringLiteral("  ") + QString::number(status.duration) + QStringLiteral("ms");
    QLabel *time = plainLabel(when, row);
    time->setObjectName(QStringLiteral("hostStatusTime"));
    time->setFont(textFont(11));
    time->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    time->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(Skin::current().textColour())));
    layout->addWidget(time);
    if (status.status == 0)
        layout->addWidget(smallSpinner(row));
    else
        layout->addWidget(new IconView(status.status > 0 ? icons::kCheckMark : icons::kClose, kSmallIcon,
                                       status.status > 0 ? kHealthyGreen : kFailureRed, row));
    return row;
}

}  // namespace mirrow::app
