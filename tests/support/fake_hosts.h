#pragma once
// Points the host registry at a fake service on 127.0.0.1, confirmed: the one host a test's or a benchmark's
// requests go to.
#include <QString>

#include "api/hosts/host_registry.h"
#include "fake_service.h"

namespace mirrow::test {

inline void pointHostsAt(const fake::FakeService &service)
{
    const QString base = QString::fromStdString(service.baseUrl());
    auto &hosts = app::HostRegistry::instance();
    hosts.addKnownHost(base);
    hosts.setBaseUrl(base);
    hosts.recomputeApiMode();
    hosts.setHostConfirmed(true);
}

}  // namespace mirrow::test
