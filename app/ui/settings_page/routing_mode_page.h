#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/settings_page/split_rules_editor.h"

class QVBoxLayout;

namespace mirrow::app {

class PageFrame;
class SiteLogos;
class VpnController;
struct RouteModeEntry;

// The title base of a catalogue entry: its default translation key, else its own key.
QString routeModeTitleBase(const RouteModeEntry &entry);
// Whether the read-more link may be launched: an http or https address that parses; never an app route.
bool isReadMoreLink(const QString &link);

// The routing mode page (route "routingMode"): one radio row per mode the catalogue offers, the change
// applied through the controller, the explanation popup a limited number of times, and the rules of the
// split mode in effect when they are configurable.
class RoutingModePage : public QWidget {
    Q_OBJECT
public:
    // `logos` gives the split rules their sites' logos.
    RoutingModePage(std::shared_ptr<VpnController> controller, SiteLogos &logos, QWidget *parent = nullptr);
    ~RoutingModePage() override;

    void selectRoutingMode(const QString &key);
    void toggleModesList();
    bool modesListShown() const { return m_listShown; }
    RoutingRulesSection *rulesSection() const { return m_section; }

private:
    void rebuild();
    QCoro::Task<> checkReadMore();
    QCoro::Task<> showExplanation();
    int popupCount() const;

    std::shared_ptr<VpnController> m_controller;
    SiteLogos &m_logos;
    PageFrame *m_frame = nullptr;
    QVBoxLayout *m_column = nullptr;
    QPointer<RoutingRulesSection> m_section;
    bool m_listShown = true;
    bool m_notShowAgain = false;
    std::optional<bool> m_readMore;
    bool m_rebuildPending = false;
};

}  // namespace mirrow::app
