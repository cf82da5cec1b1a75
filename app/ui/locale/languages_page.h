#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

class QAbstractButton;
class QVBoxLayout;

namespace mirrow::app {

// The page of the route "languages": the app's two interface languages, each named in itself, the current
// one in the accent. A tap switches to the language and says so for a moment; the page follows the switch.
class LanguagesPage : public QWidget {
    Q_OBJECT
public:
    explicit LanguagesPage(QWidget *parent = nullptr);

    // The languages in the order shown.
    static const QStringList &languageCodes();
    // The name of `code` in its own table; the bare code when that table has none.
    static QString languageTitle(const QString &code);
    QList<QAbstractButton *> rows() const { return m_rows; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fill();

    bool m_started = false;
    QVBoxLayout *m_column = nullptr;
    QList<QAbstractButton *> m_rows;
};

}  // namespace mirrow::app
