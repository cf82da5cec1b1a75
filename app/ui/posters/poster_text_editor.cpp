#include "ui/posters/poster_text_editor.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <cmath>

#include "core/i18n/locale_model.h"
#include "core/listenable.h"
#include "ui/posters/poster_config.h"
#include "ui/shell/skin/button_styles.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/shell/widgets/icon_engine.h"
#include "ui/shell/widgets/text_lines.h"

namespace mirrow::app {
namespace {

// The glyphs of the system's Material Icons font for the card's icons.
constexpr char32_t kEditorTitleGlyph = 0xE3C9;   // edit: the card's leading icon
constexpr char32_t kEditorExpandGlyph = 0xE5CF;  // expand_more
constexpr char32_t kEditorCollapseGlyph = 0xE5CE;  // expand_less
constexpr char32_t kEditorClearGlyph = 0xE5CD;   // close: a field's clear button

constexpr int kEditorTitleIconSize = 20;
constexpr int kEditorExpandIconSize = 24;
constexpr int kEditorClearIconSize = 18;
constexpr int kEditorInset = 16;
constexpr int kEditorLabelGap = 6;
constexpr int kEditorNoteGap = 4;
constexpr int kEditorGroupGap = 8;
constexpr int kEditorButtonGap = 4;
constexpr int kEditorTitleSize = 18;
constexpr int kEditorSubtitleSize = 13;
constexpr int kEditorNoteSize = 12;
constexpr int kEditorFieldTextSize = 15;
constexpr int kEditorButtonSize = 16;
// The message field grows with its text up to this many lines, then scrolls.
constexpr int kEditorMessageMaxLines = 5;
constexpr int kEditorLineSlack = 4;
// Quiet text (subtitle, notes) is the skin's text colour at this alpha.
constexpr int kEditorQuietAlpha = 179;
const QColor kEditorFieldText = QColor::fromRgba(0xDD000000);

QPixmap editorGlyph(char32_t glyph, int size, const QColor &colour, const QWidget *on)
{
    const qreal ratio = on && on->window() && on->window()->windowHandle()
                            ? on->window()->windowHandle()->devicePixelRatio()
                            : 1.0;
    return glyphPixmap({IconFontFamily::MaterialIcons, glyph}, size, colour, ratio);
}

QColor quietTextColour()
{
    QColor colour = Skin::current().textColour();
    colour.setAlpha(kEditorQuietAlpha);
    return colour;
}

QLabel *editorLabel(const char *name, int pixelSize, bool bold, const QColor &colour, QWidget *parent)
{
    QLabel *label = plainLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    label->setFont(textFont(pixelSize, bold));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(cssColour(colour)));
    return label;
}

QToolButton *clearButton(const char *name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setCursor(Qt::ArrowCursor);
    // The field keeps the keyboard: the button is for the pointer, Ctrl+A and Delete do the same by keys.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(true);
    button->setIconSize(QSize(kEditorClearIconSize, kEditorClearIconSize));
    button->setIcon(glyphIcon(IconGlyph{IconFontFamily::MaterialIcons, kEditorClearGlyph}, kMaterialGrey));
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0px; }"));
    button->hide();
    return button;
}

QString editorButtonSheet(const Skin &skin)
{
    return QStringLiteral("QPushButton { border: none; background: transparent; color: %1; padding: 8px 12px;"
                          " border-radius: %2px; }"
                          " QPushButton:hover, QPushButton:focus { background: %3; }"
                          " QPushButton:disabled { color: %4; }")
        .arg(cssColour(skin.accent()))
        .arg(skin.buttonShape().radiusFor(36))
        .arg(cssColour(skin.values().focusHighlight))
        .arg(cssColour(kMaterialGrey));
}

// The lines the field's text takes at the field's width, counted up to `enough`. Measured here rather than
// read from the field, which lays out only the lines it has painted.
// The laid-out lines of the field's text at its width, counted up to one past `cap`, and the height of
// the first lines up to the cap, from the text's own layout.
struct MessageLines {
    int count = 0;
    int height = 0;
};

MessageLines messageLines(const QPlainTextEdit *field, int cap)
{
    const QTextDocument *document = field->document();
    const qreal width = qMax<qreal>(1, field->viewport()->width() - 2 * document->documentMargin());
    // The field keeps the font's leading below every line, the last one too.
    const qreal leading = qMax<qreal>(0, QFontMetricsF(field->font()).leading());
    MessageLines result;
    qreal bottom = 0;
    for (QTextBlock block = document->begin(); block.isValid() && result.count <= cap; block = block.next()) {
        const int room = cap - result.count;
        const WrappedLines lines = wrapLines(block.text(), field->font(), width, std::max(1, room));
        if (room > 0)
            bottom = (result.count == 0 ? 0 : std::ceil(bottom + leading)) + lines.height;
        result.count += lines.count;
    }
    if (result.count == 0) {
        result.count = 1;
        bottom = linesHeight(field->font(), 1);
    }
    result.height = int(std::ceil(bottom + leading));
    return result;
}

// The card's tile: a button whose size is that of the row it holds (icon, wrapped title and subtitle,
// expand mark), which a plain push button would not take into account.
class EditorTileButton final : public QPushButton {
public:
    using QPushButton::QPushButton;
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QPushButton::sizeHint(); }
    QSize minimumSizeHint() const override
    {
        return layout() ? layout()->minimumSize() : QPushButton::minimumSizeHint();
    }
    bool hasHeightForWidth() const override { return layout() && layout()->hasHeightForWidth(); }
    int heightForWidth(int width) const override
    {
        return layout() ? layout()->totalHeightForWidth(width) : QPushButton::heightForWidth(width);
    }
};

}  // namespace

PosterTextEditor::PosterTextEditor(QLineEdit *senderController, QPlainTextEdit *messageController,
                                   std::function<void()> onChanged, std::function<void()> onReset,
                                   std::function<void()> onSave, bool saveEnabled, QString kind, QWidget *parent)
    : QFrame(parent), m_sender(senderController), m_message(messageController), m_onChanged(std::move(onChanged)),
      m_onReset(std::move(onReset)), m_onSave(std::move(onSave)), m_saveEnabled(saveEnabled), m_kind(std::move(kind))
{
    setObjectName(QStringLiteral("posterTextEditor"));
    setKitRole(this, "card");
    buildLayout();
    retranslate();
    refreshClearButtons();
    setExpanded(false);
    connect(&LocaleModel::instance(), &Listenable::changed, this, &PosterTextEditor::retranslate);
}

PosterTextEditor::~PosterTextEditor() = default;

void PosterTextEditor::buildLayout()
{
    const Skin &skin = Skin::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The tile: icon, title over subtitle, and the expand mark, pressed as one button.
    m_header = new EditorTileButton(this);
    m_header->setObjectName(QStringLiteral("posterEditorHeader"));
    m_header->setCheckable(true);
    QSizePolicy tilePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    tilePolicy.setHeightForWidth(true);
    m_header->setSizePolicy(tilePolicy);
    m_header->setCursor(Qt::PointingHandCursor);
    // The focus look marks where the keyboard is; a click opens the card without it.
    m_header->setFocusPolicy(Qt::TabFocus);
    m_header->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; text-align: left; }"
                                           " QPushButton:checked, QPushButton:pressed { background: transparent; }"
                                           " QPushButton:focus { background: %1; border-top-left-radius: 12px;"
                                           " border-top-right-radius: 12px; }")
                                .arg(cssColour(skin.values().focusHighlight)));
    auto *tile = new QHBoxLayout(m_header);
    tile->setContentsMargins(kEditorInset, 12, kEditorInset, 12);
    tile->setSpacing(kEditorInset);
    m_icon = new QLabel(m_header);
    m_icon->setObjectName(QStringLiteral("posterEditorIcon"));
    m_icon->setPixmap(editorGlyph(kEditorTitleGlyph, kEditorTitleIconSize, skin.accent(), this));
    m_icon->setFixedSize(kEditorTitleIconSize, kEditorTitleIconSize);
    tile->addWidget(m_icon, 0, Qt::AlignVCenter);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = editorLabel("posterEditorTitle", kEditorTitleSize, true, skin.accent(), m_header);
    m_subtitle = editorLabel("posterEditorSubtitle", kEditorSubtitleSize, false, quietTextColour(), m_header);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    tile->addLayout(titles, 1);
    m_expandIcon = new QLabel(m_header);
    m_expandIcon->setObjectName(QStringLiteral("posterEditorExpandIcon"));
    m_expandIcon->setFixedSize(kEditorExpandIconSize, kEditorExpandIconSize);
    tile->addWidget(m_expandIcon, 0, Qt::AlignVCenter);
    // Clicks anywhere on the tile open and close the card.
    for (QWidget *part : {static_cast<QWidget *>(m_icon), static_cast<QWidget *>(m_title),
                          static_cast<QWidget *>(m_subtitle), static_cast<QWidget *>(m_expandIcon)})
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_header, &QPushButton::toggled, this, [this](bool open) { setExpanded(open); });
    column->addWidget(m_header);

    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("posterEditorBody"));
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    auto *divider = new QFrame(m_body);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background-color: %1; border: none;").arg(cssColour(kDividerColour)));
    body->addWidget(divider);
    auto *fields = new QVBoxLayout;
    fields->setContentsMargins(kEditorInset, kEditorInset, kEditorInset, kEditorInset);
    fields->setSpacing(0);
    body->addLayout(fields);

    // The signature: the kit's text field, its clear button inside at the end.
    m_senderLabel = headingLabel(QString(), m_body);
    m_senderLabel->setObjectName(QStringLiteral("posterSignatureLabel"));
    fields->addWidget(m_senderLabel);
    fields->addSpacing(kEditorLabelGap);
    m_senderClear = clearButton("posterSignatureClear", m_body);
    m_sender->setObjectName(QStringLiteral("posterSignatureField"));
    QWidget *senderBox = textFieldDecoration(skin, m_sender, QString(), {}, false, m_senderClear);
    senderBox->setParent(m_body);
    m_sender->setFont(textFont(kEditorFieldTextSize));
    QPalette senderPalette = m_sender->palette();
    senderPalette.setColor(QPalette::Text, kEditorFieldText);
    m_sender->setPalette(senderPalette);
    fields->addWidget(senderBox);
    m_senderNote = editorLabel("posterSignatureNote", kEditorNoteSize, false, quietTextColour(), m_body);
    fields->addSpacing(kEditorNoteGap);
    fields->addWidget(m_senderNote);
    fields->addSpacing(kEditorGroupGap);

    // The message: a multi-line field in the same box, the clear button at its top end.
    m_messageLabel = headingLabel(QString(), m_body);
    m_messageLabel->setObjectName(QStringLiteral("posterMessageLabel"));
    fields->addWidget(m_messageLabel);
    fields->addSpacing(kEditorLabelGap);
    auto *messageBox = new QFrame(m_body);
    messageBox->setObjectName(QStringLiteral("posterMessageBox"));
    messageBox->setStyleSheet(QStringLiteral("QFrame#posterMessageBox { background-color: white;"
                                             " border: 1px solid black; border-radius: 4px; }"));
    auto *messageRow = new QHBoxLayout(messageBox);
    messageRow->setContentsMargins(4, 2, 4, 2);
    messageRow->setSpacing(0);
    m_message->setParent(messageBox);
    m_message->setObjectName(QStringLiteral("posterMessageField"));
    m_message->setFrameShape(QFrame::NoFrame);
    m_message->setFont(textFont(kEditorFieldTextSize));
    m_message->setTabChangesFocus(true);
    m_message->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_message->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_message->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; border: none; }"));
    QPalette messagePalette = m_message->palette();
    messagePalette.setColor(QPalette::Text, kEditorFieldText);
    messagePalette.setColor(QPalette::PlaceholderText, kMaterialGrey);
    messagePalette.setColor(QPalette::Base, Qt::white);
    m_message->setPalette(messagePalette);
    messageRow->addWidget(m_message, 1);
    m_messageClear = clearButton("posterMessageClear", messageBox);
    messageRow->addWidget(m_messageClear, 0, Qt::AlignTop);
    fields->addWidget(messageBox);
    m_messageNote = editorLabel("posterMessageNote", kEditorNoteSize, false, quietTextColour(), m_body);
    fields->addSpacing(kEditorNoteGap);
    fields->addWidget(m_messageNote);
    fields->addSpacing(kEditorButtonGap);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    const QString sheet = editorButtonSheet(skin);
    if (m_onSave) {
        m_save = new QPushButton(m_body);
        m_save->setObjectName(QStringLiteral("posterTextSave"));
        m_save->setFont(textFont(kEditorButtonSize, true));
        m_save->setStyleSheet(sheet);
        m_save->setCursor(Qt::PointingHandCursor);
        m_save->setEnabled(m_saveEnabled);
        connect(m_save, &QPushButton::clicked, this, [this] {
            if (m_onSave && m_saveEnabled)
                m_onSave();
        });
        buttons->addWidget(m_save);
    }
    buttons->addStretch(1);
    m_reset = new QPushButton(m_body);
    m_reset->setObjectName(QStringLiteral("posterTextReset"));
    m_reset->setFont(textFont(kEditorButtonSize, true));
    m_reset->setStyleSheet(sheet);
    m_reset->setCursor(Qt::PointingHandCursor);
    connect(m_reset, &QPushButton::clicked, this, [this] {
        // The page puts its texts back; that is not an edit of the user's.
        m_quiet = true;
        if (m_onReset)
            m_onReset();
        m_quiet = false;
        refreshAfterChange();
    });
    buttons->addWidget(m_reset);
    fields->addLayout(buttons);
    column->addWidget(m_body);

    setTabOrder(m_header, m_sender);
    setTabOrder(m_sender, m_message);
    if (m_save)
        setTabOrder(m_message, m_save);
    setTabOrder(m_save ? static_cast<QWidget *>(m_save) : m_message, m_reset);

    connect(m_sender, &QLineEdit::textEdited, this, [this] { edited(); });
    connect(m_sender, &QLineEdit::textChanged, this, [this] { refreshClearButtons(); });
    connect(m_sender, &QLineEdit::returnPressed, this, [this] {
        m_message->setFocus(Qt::TabFocusReason);
        m_message->moveCursor(QTextCursor::End);
    });
    connect(m_message, &QPlainTextEdit::textChanged, this, [this] {
        if (m_quiet)
            refreshAfterChange();
        else
            edited();
    });
    // A page that sets the message with the field's signals blocked still changes the document: the clear
    // button and the height follow it.
    connect(m_message->document(), &QTextDocument::contentsChanged, this, [this] { refreshAfterChange(); });
    connect(m_senderClear, &QToolButton::clicked, this, [this] {
        m_sender->clear();
        m_sender->setFocus(Qt::OtherFocusReason);
        edited();
    });
    connect(m_messageClear, &QToolButton::clicked, this, [this] {
        // The clear is an edit, reported once after the field is empty.
        m_quiet = true;
        m_message->clear();
        m_quiet = false;
        m_message->setFocus(Qt::OtherFocusReason);
        edited();
    });
    fitMessageHeight();
}

void PosterTextEditor::setTexts(const QString &sender, const QString &message)
{
    m_quiet = true;
    if (m_sender->text() != sender)
        m_sender->setText(sender);
    if (m_message->toPlainText() != message)
        m_message->setPlainText(message);
    m_quiet = false;
    refreshAfterChange();
}

void PosterTextEditor::setSaveEnabled(bool enabled)
{
    m_saveEnabled = enabled;
    if (m_save)
        m_save->setEnabled(enabled);
    // The page calls this after each change of its texts, some made with the fields' signals blocked.
    refreshClearButtons();
}

bool PosterTextEditor::isExpanded() const
{
    return !m_body->isHidden();
}

void PosterTextEditor::setExpanded(bool expanded)
{
    if (m_header->isChecked() != expanded) {
        // Comes back here through the toggle.
        m_header->setChecked(expanded);
        return;
    }
    m_body->setVisible(expanded);
    m_header->setAccessibleDescription(translate(expanded ? QStringLiteral("collapse") : QStringLiteral("expand"),
                                                 QString()));
    m_expandIcon->setPixmap(editorGlyph(expanded ? kEditorCollapseGlyph : kEditorExpandGlyph, kEditorExpandIconSize,
                                        Skin::current().accent(), this));
    if (expanded)
        refreshAfterChange();
    updateGeometry();
}

void PosterTextEditor::retranslate()
{
    const auto text = [this](const char *suffix, const std::optional<QString> &fallback) {
        return translateFirst(posterKeys(m_kind, QString::fromLatin1(suffix)), fallback);
    };
    m_title->setText(text("personalize_title", std::nullopt));
    const QString subtitle = text("personalize_subtitle", QString());
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
    m_header->setAccessibleName(m_title->text());

    m_senderLabel->setText(text("signature_label", std::nullopt));
    m_sender->setPlaceholderText(text("placeholder_signature", QString()));
    m_sender->setAccessibleName(m_senderLabel->text());
    const QString senderNote = text("signature_note", QString());
    m_senderNote->setText(senderNote);
    m_senderNote->setVisible(!senderNote.isEmpty());

    m_messageLabel->setText(text("msg_label", std::nullopt));
    m_message->setPlaceholderText(text("placeholder_msg", QString()));
    m_message->setAccessibleName(m_messageLabel->text());
    const QString messageNote = text("msg_note", QString());
    m_messageNote->setText(messageNote);
    m_messageNote->setVisible(!messageNote.isEmpty());

    if (m_save) {
        m_save->setText(translate(QStringLiteral("save")));
        m_save->setAccessibleName(m_save->text());
    }
    m_reset->setText(translate(QStringLiteral("reset")));
    m_reset->setAccessibleName(m_reset->text());
    const QString clear = translate(QStringLiteral("clear"), QString());
    m_senderClear->setAccessibleName(clear);
    m_messageClear->setAccessibleName(clear);
}

void PosterTextEditor::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitMessageHeight();
}

bool PosterTextEditor::eventFilter(QObject *watched, QEvent *event)
{
    // The field lays its lines out anew at the new width only after this event: measure then.
    if (watched == m_message->viewport() && event->type() == QEvent::Resize)
        QMetaObject::invokeMethod(this, &PosterTextEditor::fitMessageHeight, Qt::QueuedConnection);
    return QFrame::eventFilter(watched, event);
}

void PosterTextEditor::refreshClearButtons()
{
    m_senderClear->setVisible(!m_sender->text().isEmpty());
    m_messageClear->setVisible(!m_message->toPlainText().isEmpty());
}

void PosterTextEditor::fitMessageHeight()
{
    if (!m_message)
        return;
    if (m_message->viewport() && !m_message->viewport()->property("posterSized").toBool()) {
        m_message->viewport()->setProperty("posterSized", true);
        m_message->viewport()->installEventFilter(this);
    }
    // The laid-out lines of the text at the field's width and the height of those up to the cap.
    const MessageLines laidOut = messageLines(m_message, kEditorMessageMaxLines);
    // The document's margins, the frame and a little room, so the last line is whole and nothing scrolls
    // until the text needs more lines than the cap.
    const int margins = int(std::ceil(2 * m_message->document()->documentMargin())) + 2 * m_message->frameWidth() +
                        m_message->contentsMargins().top() + m_message->contentsMargins().bottom() + kEditorLineSlack;
    const int height = laidOut.height + margins;
    if (m_message->height() != height || m_message->minimumHeight() != height)
        m_message->setFixedHeight(height);
    m_message->setVerticalScrollBarPolicy(laidOut.count > kEditorMessageMaxLines ? Qt::ScrollBarAsNeeded
                                                                          : Qt::ScrollBarAlwaysOff);
}

void PosterTextEditor::refreshAfterChange()
{
    refreshClearButtons();
    fitMessageHeight();
}

void PosterTextEditor::edited()
{
    refreshAfterChange();
    if (m_onChanged)
        m_onChanged();
}

}  // namespace mirrow::app
