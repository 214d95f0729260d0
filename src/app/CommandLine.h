#pragma once

#include "core/AppKind.h"

#include <QString>
#include <QStringList>

namespace tovali {

// What one invocation of the program does, chosen from its argument list.
struct StartupAction {
    enum class Kind {
        help,
        version,
        printStatus,
        selfTestSync,
        selfTestLaunch,
        snapshot,
        open,
        show,
        run
    };
    Kind kind = Kind::run;
    QString value;                 // the snapshot folder, the account to open or the page name
    AppKind app = AppKind::claude; // the kind under test for selfTestLaunch
    // Lines for standard error about options that were passed over for want of a usable value.
    QStringList notes;
};

// Tests the options in their fixed order; the first that applies wins. Arguments are whole,
// case-sensitive words; for an option that takes a value only its first occurrence counts, and
// one without a usable value is passed over. args[0] is the program path.
StartupAction chooseStartupAction(const QStringList& args);

// The text of --help: the options, one line each, and where Tovali keeps its files.
QString helpText();
// The line --version prints: the program's name and the version it was built as.
QString versionText();

} // namespace tovali
