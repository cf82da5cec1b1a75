#include <QtGlobal>

#include "core/app_engine.h"
#include "startup/bootstrap.h"
#include "engine.h"
#include "engine_view.h"
#include "vpn/vpn_channel.h"

// The engine looks this up by name and calls it once with the host's engine and the command line.
extern "C" Q_DECL_EXPORT void MirrowAppMain(mirrow::engine::Engine *engine, const QStringList *arguments)
{
    mirrow::app::AppEngine::set(engine);
    mirrow::app::VpnChannelProvider::set(mirrow::app::createEngineVpnChannel(engine->messenger));
    mirrow::app::main(arguments ? *arguments : QStringList());
}
