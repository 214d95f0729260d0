#pragma once

#include "core/Profile.h"

#include <optional>

namespace tovali {

// The page the drop-down panel shows. Two pages are equal when they are the same kind and, for
// the sign-in page, their accounts are equal.
struct PanelPage {
    enum class Kind { signIn, list, add, settings };

    Kind kind = Kind::list;
    std::optional<Profile> profile; // the account being signed in, for signIn only

    static PanelPage list() { return {}; }
    static PanelPage add() { return {Kind::add, std::nullopt}; }
    static PanelPage settings() { return {Kind::settings, std::nullopt}; }
    static PanelPage signIn(const Profile& profile) { return {Kind::signIn, profile}; }

    bool operator==(const PanelPage&) const = default;
};

} // namespace tovali
