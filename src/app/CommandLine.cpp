/*
 * Turns the argument list into a single StartupAction and supplies the texts for help and version.
 * The choice is a chain of tests in a fixed order, not the order in which the words were typed,
 * and the first option that can be used returns at once. An option lacking a usable value adds a
 * note and lets the chain go on, so later results carry the notes gathered so far. Nothing is
 * printed or started here; the action, its notes and both texts are handed back to the caller.
 */
#include "app/CommandLine.h"

#include "platform/SystemLog.h"
#include "updates/BundleInfo.h"

namespace tovali {

StartupAction chooseStartupAction(const QStringList& args)
{
    using Kind = StartupAction::Kind;
    // Drops the program path so that it can't be mistaken for an option; an empty list stays empty
    // and ends as a plain run.
    const QStringList words = args.mid(1);
    // The value after the first occurrence of an option, when there is one.
    const auto valueAfter = [&](const QString& option) -> std::optional<QString> {
        // indexOf gives -1 for an absent option, and an option that is the last word has nothing
        // after it; both give no value. The following word is taken as it stands, without a check
        // whether it is an option too.
        const qsizetype at = words.indexOf(option);
        if (at < 0 || at + 1 >= words.size())
            return std::nullopt;
        return words.at(at + 1);
    };
    const auto given = [&](const char* longForm, const char* shortForm = nullptr) {
        return words.contains(QLatin1String(longForm)) ||
               (shortForm && words.contains(QLatin1String(shortForm)));
    };

    // Asked before anything else, so a person finding out what the program does never starts
    // or changes anything.
    if (given("--help", "-h"))
        return {Kind::help, {}, {}, {}};
    if (given("--version", "-v"))
        return {Kind::version, {}, {}, {}};
    if (given("--print-status"))
        return {Kind::printStatus, {}, {}, {}};
    if (given("--selftest-sync"))
        return {Kind::selfTestSync, {}, {}, {}};

    // A value-taking option that cannot be used is passed over, but said so: otherwise a typo
    // starts the tray application with no word of why.
    QStringList notes;
    if (given("--selftest-launch")) {
        const auto mode = valueAfter(QStringLiteral("--selftest-launch"));
        // Both a missing word and one that names no app kind leave this empty, and the note below
        // tells the two cases apart. No earlier test adds notes, so the successful return has none
        // to pass on.
        if (const auto kind = mode ? appKindFromRaw(*mode) : std::nullopt)
            return {Kind::selfTestLaunch, *mode, *kind, {}};
        notes.append(mode ? QStringLiteral("--selftest-launch takes claude or chatgpt, not \"%1\"; "
                                           "passed over")
                                .arg(SystemLog::value(*mode))
                          : QStringLiteral("--selftest-launch needs claude or chatgpt after it; "
                                           "passed over"));
    }
    if (given("--snapshot")) {
        // With the words "--open Work --snapshot", the option is at index 2 of 3, so index 3 is
        // past the end and a note is added. The chain then reaches --open, which returns "Work"
        // together with that note.
        if (const auto dir = valueAfter(QStringLiteral("--snapshot")))
            return {Kind::snapshot, *dir, {}, notes};
        notes.append(QStringLiteral("--snapshot needs a folder after it; passed over"));
    }
    if (given("--open")) {
        if (const auto account = valueAfter(QStringLiteral("--open")))
            return {Kind::open, *account, {}, notes};
        notes.append(QStringLiteral("--open needs an account's name or id after it; passed over"));
    }
    // Without a page --show means the list, as it always has: no note.
    if (given("--show"))
        return {Kind::show,
                valueAfter(QStringLiteral("--show")).value_or(QStringLiteral("list")),
                {},
                notes};
    // Words that match no option also end here, and they leave no note.
    return {Kind::run, {}, {}, notes};
}

QString helpText()
{
    // The options stand in the order chooseStartupAction tests them, which the text itself
    // promises, so a change to that chain has to be made here too. The same goes for the default
    // page, list.
    return QStringLiteral(
        "Usage: tovali [OPTION]\n"
        "Keeps several accounts of the Claude and ChatGPT desktop apps side by side, each\n"
        "in its own app instance, from the system tray. Without an option it starts the\n"
        "tray application. Options are tested in this order; the first that applies wins.\n"
        "\n"
        "  -h, --help              print this help and exit\n"
        "  -v, --version           print the version and exit\n"
        "  --print-status          print every account with its folder and process\n"
        "  --selftest-sync         run the session-sharing rules on a throw-away fixture\n"
        "  --selftest-launch APP   open and quit a test account of APP: claude or chatgpt\n"
        "  --snapshot DIR          render the panel and the switcher as images into DIR\n"
        "  --open ACCOUNT          open the account (name or id) in the running Tovali\n"
        "  --show [PAGE]           have the running Tovali show PAGE (list if none)\n"
        "\n"
        "PAGE is list, add, settings, switcher, hide, dump or updateprobe. --open\n"
        "starts Tovali first when none runs. The exit status is 0, or 1 when a\n"
        "self-test fails or --open names no account.\n"
        "\n"
        "Files (~/.config stands for $XDG_CONFIG_HOME when that is set):\n"
        "  ~/.config/Claude-NAME, ~/.config/ChatGPT-NAME  account data folders\n"
        "  ~/.codex-NAME                            Codex homes of ChatGPT accounts\n"
        "  ~/.config/Tovali/profiles.json           account list\n"
        "  ~/.config/Tovali/session-sync.json       session-sharing memory\n"
        "  ~/.config/Tovali/overwritten/            sessions a newer copy replaced\n"
        "  ~/.config/Tovali/defaults.conf           preferences\n"
        "  ~/.config/Tovali/debug-layout.txt        windows' layout, from --show dump\n"
        "  ~/.config/Tovali/debug-updates.txt       outcome of --show updateprobe\n"
        "  ~/.config/autostart/live.tovali.desktop  open at login\n"
        "  ~/.local/share/applications/live.tovali.account_*  the accounts' menu entries\n"
        "Log lines go to the system log (journalctl -t tovali) and to standard error.\n");
}

QString versionText()
{
    return QStringLiteral("tovali %1\n").arg(BundleInfo::compiled().displayVersion);
}

} // namespace tovali
