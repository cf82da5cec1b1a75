#pragma once

#include <QColor>
#include <QWidget>

namespace mirrow::app {

// One icon of the icon fonts, drawn centred in a square box of its size (plus optional room around it).
class IconView : public QWidget {
    Q_OBJECT
public:
    IconView(char32_t icon, int pixelSize, const QColor &colour, QWidget *parent = nullptr);

    char32_t icon() const { return m_icon; }
    int pixelSize() const { return m_pixelSize; }
    const QColor &colour() const { return m_colour; }
    void setColour(const QColor &colour);
    // Another icon of the same size.
    void setIcon(char32_t icon);
    // Draws the icon mirrored (a trailing arrow in right-to-left text).
    void setMirrored(bool mirrored);
    void setMargin(int margin);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char32_t m_icon;
    int m_pixelSize;
    QColor m_colour;
    int m_margin = 0;
    bool m_mirrored = false;
};

}  // namespace mirrow::app
