#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace tovali {

// What a step that can fail gives back: nothing when it succeeded, else the reason, worded for
// the log and the user. It cannot be dropped unread: a caller either acts on the reason or says
// with ignore() that the step may fail without consequence.
//
//     if (const Failure failed = StoreFiles::writeAtomically(path, bytes))
//         SystemLog::write(QStringLiteral("could not save: ") + *failed);
class [[nodiscard]] Failure : public std::optional<QString> {
public:
    using std::optional<QString>::optional;
    Failure(std::optional<QString> reason) : std::optional<QString>(std::move(reason)) {}

    // The step's failure does not matter here (the caller says why in a comment).
    void ignore() const {}
};

} // namespace tovali
