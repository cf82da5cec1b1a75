#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;

namespace mirrow::app {

class IconView;
class ProgressSpinner;
class ToggleSwitch;

// The page of the route "country": follow the country detected from the public address, or pick one from a
// searchable list. It keeps no state of its own: it shows and changes the locale model's country values.
class CountryPage : public QWidget {
    Q_OBJECT
public:
    struct Services {
        // The tunnel is up: the public address is the node's, so no country can be detected.
        std::function<bool()> tunnelUp;
        // One lookup of the public address's country (shared with one already running); completes when
        // it has ended, found or not. Its result reaches the locale model, not the caller.
        std::function<QCoro::Task<>()> refreshPublicCountry;
        // The connection controller's.
        static Services fromLocator();
    };

    explicit CountryPage(Services services, QWidget *parent = nullptr);

    ToggleSwitch *automaticSwitch() const { return m_automatic; }
    QPushButton *countryRow() const { return m_row; }
    QLabel *countryName() const { return m_name; }
    IconView *chevron() const { return m_chevron; }
    // Turns while the lookup this page started runs.
    ProgressSpinner *lookupSpinner() const { return m_spinner; }
    bool lookingUp() const { return m_lookingUp; }

    // The switch's work.
    void setAutomatic(bool automatic);
    // The country row's tap: the country list in a bottom sheet, while the choice is manual.
    void openCountryList();
    // Every country the list offers, by its two-letter code (lower case).
    static QStringList countryCodes();

private:
    void refresh();
    QCoro::Task<> lookUpCountry();

    Services m_services;
    bool m_lookingUp = false;
    QLabel *m_switchLabel = nullptr;
    ToggleSwitch *m_automatic = nullptr;
    ProgressSpinner *m_spinner = nullptr;
    QPushButton *m_row = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_name = nullptr;
    IconView *m_chevron = nullptr;
};

}  // namespace mirrow::app
