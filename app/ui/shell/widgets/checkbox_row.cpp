/*
 * Joins a checkbox and a label into one row with a single path for changes: a click on the row
 * toggles the box, and the box's toggled signal leads to setValue(), which stores the value and
 * calls the callback. Clicks and keys on the box itself take the same path.
 */
#include "checkbox_row.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

#include "kit_helpers.h"
#include "ui/shell/skin/theme.h"

namespace mirrow::app {
namespace {
constexpr int kLabelSize = 14;
}

CheckboxRow::CheckboxRow(bool value, const QString &label, std::function<void(bool)> onChanged, QWidget *parent)
    : QWidget(parent), m_value(value), m_onChanged(std::move(onChanged)), m_box(new QCheckBox(this)),
      m_label(plainLabel(label, this))
{
    setObjectName(QStringLiteral("checkboxRow"));
    setCursor(Qt::PointingHandCursor);
    m_box->setObjectName(QStringLiteral("checkboxRowBox"));
    m_box->setAccessibleName(label);
    // Set before the signal is connected, so the starting value is not reported as a change.
    m_box->setChecked(value);
    m_label->setObjectName(QStringLiteral("checkboxRowLabel"));
    m_label->setWordWrap(true);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(textFont(kLabelSize));
    m_label->setStyleSheet(QStringLiteral("color: black;"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->addWidget(m_box, 0, Qt::AlignTop);
    row->addWidget(m_label, 1);
    connect(m_box, &QCheckBox::toggled, this, [this](bool checked) { setValue(checked); });
}

void CheckboxRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Acts on release and only inside the row, so dragging off it before letting go cancels the
    // click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_box->toggle();
    QWidget::mouseReleaseEvent(event);
}

void CheckboxRow::setLabelColour(const QColor &colour)
{
    m_label->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(colour)));
}

void CheckboxRow::setValue(bool value)
{
    if (value == m_value)
        return;
    // Stored before the callback runs, so value() already gives the new state there. The callback
    // may be empty.
    m_value = value;
    if (m_onChanged)
        m_onChanged(value);
}

}  // namespace mirrow::app
