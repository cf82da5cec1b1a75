#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;
class QVBoxLayout;

namespace mirrow::app {

// The box of the referral page's agent card: rounded, shadowed, its fill easing to the accent's glow while
// it is lit (after the page scrolled to it) and back. The page fills its column.
class AgentCard : public QWidget {
public:
    explicit AgentCard(QWidget *parent = nullptr);

    QVBoxLayout *column() const { return m_column; }
    void setLit(bool lit);
    bool lit() const { return m_lit; }
    // The fill drawn now (mid-change while it eases).
    QColor fill() const { return m_fill; }
    // The fill of each state in the current skin.
    static QColor restingFill();
    static QColor litFill();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_column;
    QVariantAnimation *m_fade;
    QColor m_fill;
    bool m_lit = false;
};

// Whether the current skin is the brand alias's light one.
bool aliasSkinShowing();

}  // namespace mirrow::app
