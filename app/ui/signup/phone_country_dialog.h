#pragma once

#include <QFrame>
#include <QLocale>
#include <QPixmap>
#include <QStringList>

class QLabel;

class QLineEdit;
class QListView;
class QSortFilterProxyModel;
class QStandardItemModel;

namespace mirrow::app {

// The flag of a country as the phone-number input shows it, 24 x 18; null when there is none.
QPixmap phoneCountryFlag(const QString &isoCode, qreal devicePixelRatio);

// The country selector of the phone-number input: a search box over a list of flags, country names and
// dial codes. Choosing a row reports its ISO code and closes the dialog's layer.
class PhoneCountryDialog : public QFrame {
    Q_OBJECT
public:
    // `isoCodes` in the order shown; names in `locale`'s language. Without `withDialCodes` the rows and the
    // search hold names and codes only (the country page's list).
    PhoneCountryDialog(const QStringList &isoCodes, const QLocale &locale, QWidget *parent = nullptr,
                       bool withDialCodes = true);

    QLineEdit *searchField() const { return m_search; }
    QListView *list() const { return m_list; }
    // The ISO codes of the rows the search leaves, in order.
    QStringList shownCountries() const;

    QSize sizeHint() const override;

signals:
    void countryChosen(const QString &isoCode);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void choose(const QModelIndex &index);

    QLineEdit *m_search;
    QListView *m_list;
    QStandardItemModel *m_model;
    QSortFilterProxyModel *m_filter;
    // A click can report a row twice (clicked, then activated); the first one decides.
    bool m_done = false;
    QLabel *m_empty = nullptr;
};

}  // namespace mirrow::app
