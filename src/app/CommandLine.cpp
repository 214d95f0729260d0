#include "app/CommandLine.h"

namespace tovali {

StartupAction chooseStartupAction(const QStringList& args)
{
    using Kind = StartupAction::Kind;
    // The value after the first occurrence of an option, when there is one.
    const auto valueAfter = [&](const QString& option) -> std::optional<QString> {
        const qsizetype at = args.indexOf(option);
        if (at < 0 || at + 1 >= args.size())
            return std::nullopt;
        return args.at(at + 1);
    };

    if (args.contains(QStringLiteral("--print-status")))
        return {Kind::printStatus, {}, {}};
    if (args.contains(QStringLiteral("--selftest-sync")))
        return {Kind::selfTestSync, {}, {}};
    if (const auto mode = valueAfter(QStringLiteral("--selftest-launch"))) {
        if (const auto kind = appKindFromRaw(*mode))
            return {Kind::selfTestLaunch, *mode, *kind};
    }
    if (const auto dir = valueAfter(QStringLiteral("--snapshot")))
        return {Kind::snapshot, *dir, {}};
    if (args.contains(QStringLiteral("--show")))
        return {
            Kind::show, valueAfter(QStringLiteral("--show")).value_or(QStringLiteral("list")), {}};
    return {};
}

} // namespace tovali
