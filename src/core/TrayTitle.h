#pragma once

#include <QString>

// The account name beside the tray icon.
namespace tovali::TrayTitle {

// The name whole when it has at most 16 user-perceived characters, else its first 15 and "…".
QString shortened(const QString& name);

} // namespace tovali::TrayTitle
