#pragma once

#include <QWidget>

class QLineEdit;

namespace mirrow::app {

class IconButton;

// The home screen's search field: what the user types opens by the typed-address rule (openTypedAddress)
// on Enter or the search button, untrimmed, and stays in the field. The hint is "web_search_label" (else
// "search_label"); a card with the skin's rounding (8, or 30 with the product's look), the search mark at
// its start and the search button at its end.
class WebSearchBar : public QWidget {
    Q_OBJECT
public:
    explicit WebSearchBar(QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    IconButton *searchButton() const { return m_button; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void retranslate();
    void submit(const QString &text);

    QLineEdit *m_field;
    IconButton *m_button;
};

}  // namespace mirrow::app
