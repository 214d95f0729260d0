#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace tovali {

// Carries the "show" request from `tovali --show PAGE` and the "open" request from
// `tovali --open ACCOUNT` to the running copy of Tovali.
class MessageBus {
public:
    virtual ~MessageBus() = default;

    // Broadcasts a show request for the page. Never waits for a listener and never fails: with
    // no listener, or no bus at all, the request is simply not received.
    virtual void sendShow(const QString& page) = 0;

    // Broadcasts a request to open the account with the id, with the desktop's startup id of the
    // start that asked for it (empty when none). Like sendShow, never waits for a listener.
    virtual void sendOpen(const QString& accountId, const QString& startupId) = 0;

    // Makes this copy the one Tovali of the user's session: it takes the bus name "live.tovali",
    // or, without a bus, a lock in the runtime folder, held until the process ends. False when
    // another copy holds it already; true also when neither a bus nor a runtime folder exists to
    // ask, since nothing can then tell two copies apart.
    virtual bool claimSession() = 0;

    // Calls handler on the main thread for every show request received, with the page name
    // ("list" when the request carried no usable name). Returns false when no bus is reachable.
    virtual bool listenForShow(std::function<void(const QString& page)> handler) = 0;
    // Calls handler on the main thread for every open request received; requests without an
    // account id are dropped. Returns false when no bus is reachable.
    virtual bool listenForOpen(
        std::function<void(const QString& accountId, const QString& startupId)> handler) = 0;
};

} // namespace tovali
