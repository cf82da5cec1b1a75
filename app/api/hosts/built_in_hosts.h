#pragma once

#include <QString>
#include <QStringList>

namespace mirrow::app {

// The host sources that ship with the app. Each is a deployment setting (see DeploymentSettings) whose
// built-in default is the product's own list, so a test or the demo points discovery at local services
// without code changes. A list setting is written with "|" (or ",") between its entries.

// "hosts/channel_<channel>": the hosts of one install channel; only "seo" has a list by default.
QStringList channelHosts(const QString &channel);
// "hosts/built_in": ten hosts, six https, three https on port 8443, one custom-transport host on port 637.
QStringList builtInHosts();
// "hosts/built_in_pages": five public pages that carry encrypted host blocks.
QStringList builtInPages();
// "hosts/block_open" and "hosts/block_close": the texts around an encrypted block on a page (12 and 14
// characters), the same as the page publisher writes.
QString hostBlockOpening();
QString hostBlockClosing();

}  // namespace mirrow::app
