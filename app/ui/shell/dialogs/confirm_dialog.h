#pragma once

#include <QColor>
#include <QFrame>
#include <QList>
#include <functional>

#include "dialog_layer.h"

class QAbstractButton;
class QBoxLayout;

namespace mirrow::app {

struct ConfirmDialogConfig {
    QString title;
    // The body, in order; the widgets become the dialog's.
    QList<QWidget *> content;
    // When given, confirm closes the dialog only while it returns true.
    std::function<bool()> confirmGuard;
    // Default: the translation of "confirm".
    QString confirmLabel;
    // Default: black.
    QColor confirmColor;
    // Default: the translation of "cancel".
    QString cancelLabel;
    bool showCancel = false;
};

// The yes-or-no question: title, content, a confirm button that closes it with true (when its guard
// allows) and an optional cancel button that closes it with none. Enter confirms.
class ConfirmDialog : public QFrame {
    Q_OBJECT
public:
    explicit ConfirmDialog(ConfirmDialogConfig config, QWidget *parent = nullptr);

    QAbstractButton *confirmButton() const { return m_confirm; }
    QAbstractButton *cancelButton() const { return m_cancel; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void confirm();
    void arrangeButtons();

    std::function<bool()> m_guard;
    QAbstractButton *m_confirm = nullptr;
    QAbstractButton *m_cancel = nullptr;
    QBoxLayout *m_buttons = nullptr;
};

// Shows a ConfirmDialog over the page of `context`: true when confirmed, none when cancelled or dismissed.
AsyncResult<QVariant> showConfirmDialog(QWidget *context, ConfirmDialogConfig config, const DialogOptions &options = {});

}  // namespace mirrow::app
