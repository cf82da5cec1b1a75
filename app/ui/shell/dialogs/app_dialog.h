#pragma once

#include <QColor>
#include <QFrame>
#include <QList>
#include <QStringList>
#include <functional>
#include <optional>

#include "dialog_layer.h"

class QAbstractButton;
class QLabel;
class QToolButton;

namespace mirrow::app {

class HtmlContentView;
class ScrollHintView;

// Everything an AppDialog shows. Widgets given here become the dialog's.
struct AppDialogConfig {
    QString title;
    // A first paragraph, put in front of `paragraphs`.
    QString message;
    QStringList paragraphs;
    // Shown above the title (infoIcon, errorBadge, a spinner...).
    QWidget *icon = nullptr;
    // When given, the whole body: no icon, title, paragraphs, button, checkbox row or extra content.
    QList<QWidget *> customContent;
    // Default: the translation of "popup_dismiss".
    QString buttonLabel;
    bool fullWidthButton = false;
    bool hideButton = false;
    Qt::Alignment textAlign = Qt::AlignHCenter;
    bool showCloseIcon = false;
    // Default: the skin's accent.
    QColor titleColor;
    // The checkbox row shows only when all three are given.
    std::optional<bool> checkboxValue;
    QString checkboxLabel;
    std::function<void(bool)> onCheckboxChanged;
    QWidget *extraContent = nullptr;
};

// The standard popup: icon, title, paragraphs separated by rules, an acknowledgement button that closes it
// with true, optional close icon (closes with none), checkbox row and extra content, in a scrolling body.
// Enter presses the button; Esc dismisses it when its layer allows.
class AppDialog : public QFrame {
    Q_OBJECT
public:
    explicit AppDialog(AppDialogConfig config, QWidget *parent = nullptr);

    // The paragraphs in the order shown.
    const QStringList &paragraphs() const { return m_paragraphs; }
    // The dialog's look for a progress indicator as icon: no surface, white text.
    bool isProgressVariant() const { return m_progress; }
    QAbstractButton *button() const { return m_button; }
    QToolButton *closeIcon() const { return m_close; }
    ScrollHintView *body() const { return m_body; }
    // The width the dialog takes in a window of `available` logical pixels.
    static int widthFor(int available, bool largeScreen);

    // The width it takes in the room its parent has.
    int shownWidth() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *buildBody(AppDialogConfig &config);
    QWidget *paragraphView(const QString &text, Qt::Alignment align, QWidget *parent) const;
    // Its HTML paragraphs are told the width they show at, and the tallest its body shows them without scrolling.
    void preferParagraphWidth(int dialogWidth);
    void limitParagraphHeights(int tallest);
    // The tallest its body can be: 0 (any height) without a parent.
    int tallestBody() const;

    QStringList m_paragraphs;
    bool m_progress = false;
    // Copied once: later changes of the configuration do not add or remove it.
    bool m_showCloseIcon = false;
    QAbstractButton *m_button = nullptr;
    QToolButton *m_close = nullptr;
    ScrollHintView *m_body = nullptr;
    QList<HtmlContentView *> m_htmlParagraphs;
};

// Shows an AppDialog over the page of `context`: true from its button, none from the close icon or a
// dismissal.
AsyncResult<QVariant> showAppDialog(QWidget *context, AppDialogConfig config, const DialogOptions &options = {});

}  // namespace mirrow::app
