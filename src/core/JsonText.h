#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QString>

#include <optional>

namespace tovali::JsonText {

// Appends the string as a JSON string literal in the form Tovali's files have always used: every
// "/" escaped as "\/", control characters escaped, everything else (non-ASCII included) as UTF-8.
void appendString(QByteArray& out, const QString& s);

// Parses a whole file's bytes as JSON. Absent when they are not JSON, with the reason ("not JSON:
// <what> at byte <n>") in why when given.
std::optional<QJsonDocument> parse(const QByteArray& bytes, QString* why);

} // namespace tovali::JsonText
