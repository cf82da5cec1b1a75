#pragma once

#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;

namespace mirrow::app {

// A checkbox followed by its wrapping label; a press anywhere on the row toggles it. It keeps its own value
// and reports every change.
class CheckboxRow : public QWidget {
    Q_OBJECT
public:
    CheckboxRow(bool value, const QString &label, std::function<void(bool)> onChanged, QWidget *parent = nullptr);

    bool value() const { return m_value; }
    QCheckBox *checkbox() const { return m_box; }
    // The label is black, for the white dialogs and forms the rows are mostly on; a page of another
    // background gives its own text colour.
    void setLabelColour(const QColor &colour);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setValue(bool value);

    bool m_value;
    std::function<void(bool)> m_onChanged;
    QCheckBox *m_box;
    QLabel *m_label;
};

}  // namespace mirrow::app
