#include "region_chooser.h"

#include <QPushButton>

#include "api/access/access_model.h"
#include "api/session/user_model.h"
#include "core/router/store_providers.h"
#include "vpn/nodes/nodes_store.h"

namespace mirrow::app {

class RegionChooser::Parts {};

RegionChooser::RegionChooser(RegionChooserModels models, QWidget *parent) : QWidget(parent), m_models(models)
{
    setObjectName(QStringLiteral("regionChooser"));
    m_button = new QPushButton(this);
    m_button->setObjectName(QStringLiteral("regionChooserButton"));
}

RegionChooser *RegionChooser::forContext(QWidget *context, QWidget *parent)
{
    return new RegionChooser({readStore<NodesStore>(context), readStore<UserModel>(context),
                              readStore<AccessModel>(context)},
                             parent);
}

RegionChooser::~RegionChooser() = default;

void RegionChooser::rebuild() {}
bool RegionChooser::eventFilter(QObject *watched, QEvent *event) { return QWidget::eventFilter(watched, event); }
void RegionChooser::startAutoPick() {}
void RegionChooser::dropStaleSignupSelection() {}
void RegionChooser::onPressed() {}

}  // namespace mirrow::app
