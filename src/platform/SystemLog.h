#pragma once

#include <QString>
#include <QStringList>

// The one way out for the "Tovali: …" lines the user or an administrator may read: each line goes
// to the system log (journald keeps it) and to standard error.
namespace tovali::SystemLog {

// Writes one line; the caller gives the whole text, "Tovali: " prefix included.
void write(const QString& line);

// While one of these lives, every written line is also kept in it, so tests can read what was
// logged. Lines still reach the system log and standard error.
class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    QStringList lines() const;

private:
    QStringList m_lines;
    friend void write(const QString& line);
};

} // namespace tovali::SystemLog
