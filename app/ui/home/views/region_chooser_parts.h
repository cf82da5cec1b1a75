#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

namespace mirrow::app {

class ProgressSpinner;

// The round picture at the start of the region chooser: the region's flag, a progress spinner, or the nodes
// icon on a light disc.
class RegionLeadingCircle : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRadiusPx = 20;

    enum class Mode { Flag, Spinner, Icon };

    explicit RegionLeadingCircle(QWidget *parent = nullptr);

    void showFlag(const QPixmap &flag);
    void showSpinner(const QColor &colour);
    void showIcon(char32_t icon, const QColor &disc, const QColor &colour);

    Mode mode() const { return m_mode; }
    const QPixmap &flag() const { return m_flag; }
    ProgressSpinner *spinner() const { return m_spinner; }
    const QColor &iconColour() const { return m_iconColour; }

    QSize sizeHint() const override { return {2 * kRadiusPx, 2 * kRadiusPx}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Mode m_mode = Mode::Icon;
    QPixmap m_flag;
    char32_t m_icon = 0;
    QColor m_disc;
    QColor m_iconColour;
    ProgressSpinner *m_spinner;
};

// The round end of the region chooser: an arrow on a coloured disc once a region is chosen, else empty.
class RegionTrailingCircle : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRadiusPx = 20;

    explicit RegionTrailingCircle(QWidget *parent = nullptr);

    // A transparent disc shows nothing.
    void setDisc(const QColor &disc, const QColor &arrow, bool mirrored);
    bool showsArrow() const { return m_disc.alpha() > 0; }

    QSize sizeHint() const override { return {2 * kRadiusPx, 2 * kRadiusPx}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_disc = Qt::transparent;
    QColor m_arrow;
    bool m_mirrored = false;
};

}  // namespace mirrow::app
