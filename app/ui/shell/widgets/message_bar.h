#pragma once

#include <QLabel>

namespace mirrow::app {

// A short message along the bottom of the window that goes away by itself; a newer one replaces it.
class MessageBar : public QLabel {
    Q_OBJECT
public:
    // Shows `text` over the window of `context` for `durationMs`.
    static MessageBar *post(QWidget *context, const QString &text, int durationMs);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    MessageBar(const QString &text, QWidget *window);
    void place();
};

}  // namespace mirrow::app
