#pragma once

#include <QColor>
#include <QPushButton>
#include <QString>

#include "ui/shell/skin/button_styles.h"

class QBoxLayout;
class QLabel;

namespace mirrow::app {

class IconView;

// A push button that holds a layout of its own views: its size hints are those of the layout, so a narrow
// column never cuts its texts.
class LaidOutButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};

// One button of the plan and account cards: an icon and, beside it or under it, a small label over a
// value (with an optional smaller second part on the same line). The whole button is the tap target; the
// texts are plain, as some come from the service.
class PlanValueButton : public LaidOutButton {
    Q_OBJECT
public:
    PlanValueButton(ButtonStyleName style, bool iconAbove, QWidget *parent = nullptr);

    // What the button shows now; `red` marks the value (an expired plan, used-up data).
    void setContent(char32_t icon, const QString &label, const QString &value, const QString &valueSuffix = {},
              bool red = false);
    // The colour of the icon and texts that are not red.
    void setForeground(const QColor &colour);

    QString labelText() const;
    // The value with its suffix, as one text.
    QString valueText() const;
    bool valueRed() const { return m_red; }
    char32_t icon() const;

private:
    void paintTexts();

    IconView *m_icon = nullptr;
    QLabel *m_label = nullptr;
    QLabel *m_value = nullptr;
    QLabel *m_suffix = nullptr;
    QColor m_foreground;
    bool m_red = false;
};

}  // namespace mirrow::app
