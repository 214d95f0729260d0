#pragma once

#include "platform/Failure.h"

#include "platform/LoginItem.h"

#include <QString>

namespace tovali {

// Open at login the freedesktop way: an entry in $XDG_CONFIG_HOME/autostart that starts this
// copy of the program, removed again to unregister.
class AutostartLoginItem final : public LoginItem {
public:
    // entryFile: the autostart entry; program: the absolute path the entry starts.
    AutostartLoginItem(QString entryFile, QString program);

    bool isEnabled() const override;
    Failure setEnabled(bool on) override;

    // The entry's exact text for the program.
    static QByteArray entryText(const QString& program);
    // A path as one word of an Exec line, quoted and escaped by the desktop-entry rules.
    static QString execWord(const QString& path);
    // The program this copy runs as: the AppImage file for an AppImage copy, else the resolved
    // executable of this process.
    static QString currentProgram();

private:
    QString m_entryFile;
    QString m_program;
};

} // namespace tovali
