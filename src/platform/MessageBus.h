#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace tovali {

// Carries the "show" request from `tovali --show PAGE` to the running copy of Tovali.
class MessageBus {
public:
    virtual ~MessageBus() = default;

    // Broadcasts a show request for the page. Never waits for a listener and never fails: with
    // no listener, or no bus at all, the request is simply not received.
    virtual void sendShow(const QString& page) = 0;

    // Calls handler on the main thread for every show request received, with the page name
    // ("list" when the request carried no usable name). Returns false when no bus is reachable.
    virtual bool listenForShow(std::function<void(const QString& page)> handler) = 0;
};

} // namespace tovali
