#pragma once

#include "platform/AccountEntries.h"

#include <QImage>
#include <QString>

#include <array>
#include <functional>

namespace tovali {

// Account entries in the freedesktop places: live.tovali.account_<8 hex>.desktop in
// $XDG_DATA_HOME/applications, its PNG icons in $XDG_DATA_HOME/icons/hicolor/<n>x<n>/apps.
// An entry is known as Tovali's by its X-Tovali-Account key; nothing else is ever removed.
class DesktopAccountEntries final : public AccountEntries {
public:
    // Draws an account's icon, size × size pixels.
    using IconPainter = std::function<QImage(const Account& account, int size)>;

    // dataHome: $XDG_DATA_HOME; program: what the entries start (`program --open <id>`).
    DesktopAccountEntries(QString dataHome, QString program, IconPainter painter);

    void reconcile(const QList<Account>& accounts) override;

    // The icon sizes written, in pixels.
    static constexpr std::array<int, 4> kIconSizes{48, 64, 128, 256};
    // "live.tovali.account_" and the first 8 hex digits of the id: the entry's desktop id without
    // ".desktop", its icon name, and the window class of the account's windows.
    static QString stem(const QUuid& id);
    // The entry's exact text.
    static QByteArray entryText(const Account& account, const QString& program);

    QString entryFile(const QUuid& id) const;
    QString iconFile(const QUuid& id, int size) const;

private:
    bool write(const Account& account, const QByteArray& text);
    void removeEntry(const QString& file, const QString& stem);

    QString m_dataHome;
    QString m_program;
    IconPainter m_painter;
};

} // namespace tovali
