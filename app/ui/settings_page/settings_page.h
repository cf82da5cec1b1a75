#pragma once

#include <QColor>
#include <QWidget>
#include <memory>

class QVBoxLayout;

namespace mirrow::app {

class PageFrame;
class Skin;
class TourRequests;
class VpnController;

// Whether "country_setting_hidden" (codes separated by "|", or "ALL") leaves out the country row for the
// chosen country; letter case plays no part, and an unknown (empty) country is hidden by an empty list.
bool countrySettingHidden(const QString &hiddenList, const QString &chosenCountry);
// The colour of the routing mode's name: global and split routing differ, in each skin.
QColor routeScopeColour(const QString &scope, const Skin &skin);
// The name of the mode in effect, as the routing mode page names it.
QString routeModeName(const VpnController &controller);

// The settings page (route "setting"): rows for the routing mode, the language, the country and the
// device list, each showing its current value and opening the page that changes it. It asks for its tour as
// it is built.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    SettingsPage(std::shared_ptr<VpnController> controller, TourRequests &tours, QWidget *parent = nullptr);

private:
    void rebuild();

    std::shared_ptr<VpnController> m_controller;
    PageFrame *m_frame = nullptr;
    QVBoxLayout *m_column = nullptr;
};

}  // namespace mirrow::app
