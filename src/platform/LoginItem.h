#pragma once

#include "platform/Failure.h"

#include <QString>

#include <optional>

namespace tovali {

// Whether Tovali opens when the user logs in.
class LoginItem {
public:
    virtual ~LoginItem() = default;

    // True while the desktop will start this copy of Tovali at login.
    virtual bool isEnabled() const = 0;
    // Registers or unregisters; the error's text when that failed, absent on success.
    virtual Failure setEnabled(bool on) = 0;
};

} // namespace tovali
