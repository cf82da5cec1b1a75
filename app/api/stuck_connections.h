#pragma once

#include <QList>
#include <QString>

namespace mirrow::app {

// Ends, for good, the connections to `host`:`port` that a server floods faster than the HTTP client can
// stop reading them. The client reads a reply's status line and headers one byte at a time, straight from
// the socket, and goes on as long as bytes are there: a server that sends header lines without end keeps
// the client's thread busy for ever, an abort handed to that thread is never handled, and no other request
// of it gets through. Called once such a request has passed its deadline without its headers: a connection
// to the same peer that has bytes waiting at every look over 100 ms while more keep arriving is shut down
// from here, which ends the reading at once, and the client closes it as one the server broke. `host` is the address connected to
// (an IP address; a name matches any address on the port). Returns how many connections it ended.
int endStuckHeaderReads(const QString &host, int port);

// The same for several peers at once, with one look over the process's descriptors: a client retired after
// many requests timed out (a discovery over a long list of silent hosts) drains them all in one pass.
struct StuckPeer {
    QString host;
    int port = 0;
    bool operator==(const StuckPeer &) const = default;
};
int endStuckHeaderReads(const QList<StuckPeer> &peers);

}  // namespace mirrow::app
