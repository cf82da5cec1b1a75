#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace mirrow::app {

class IconView;

// The page of the route "country": follow the country detected from the public address, or pick one from a
// searchable list. It keeps no state of its own: it shows and changes the locale model's country values.
class CountryPage : public QWidget {
    Q_OBJECT
public:
    struct Services {
        // The tunnel is up: the public address is the node's, so no country can be detected.
        std::function<bool()> tunnelUp;
        // Starts one lookup of the public address's country (shared with one already running).
        std::function<void()> refreshPublicCountry;
        // The connection controller's.
        static Services fromLocator();
    };

    explicit CountryPage(Services services, QWidget *parent = nullptr);

    QCheckBox *automaticSwitch() const { return m_automatic; }
    QPushButton *countryRow() const { return m_row; }
    QLabel *countryName() const { return m_name; }
    IconView *chevron() const { return m_chevron; }

    // The switch's work.
    void setAutomatic(bool automatic);
    // The country row's tap: the country list, while the choice is manual.
    void openCountryList();
    // Every country the list offers, by its two-letter code (lower case).
    static QStringList countryCodes();

private:
    void refresh();

    Services m_services;
    QLabel *m_switchLabel = nullptr;
    QCheckBox *m_automatic = nullptr;
    QPushButton *m_row = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_name = nullptr;
    IconView *m_chevron = nullptr;
};

}  // namespace mirrow::app
