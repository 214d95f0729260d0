#pragma once

#include <QByteArray>
#include <QString>

namespace tovali::JsonText {

// Appends the string as a JSON string literal in the form Tovali's files have always used: every
// "/" escaped as "\/", control characters escaped, everything else (non-ASCII included) as UTF-8.
void appendString(QByteArray& out, const QString& s);

} // namespace tovali::JsonText
