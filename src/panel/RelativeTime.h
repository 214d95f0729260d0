#pragma once

#include <QDateTime>
#include <QString>

// Times relative to now in words ("5 minutes ago", "yesterday"), in English like every other
// text of the program, from ICU's relative date-time formatter.
namespace tovali::RelativeTime {

// The largest unit whose whole count is at least one (seconds under a minute, minutes under an
// hour, hours under a day, days under a week, weeks under a month, then months and years),
// truncated, in ICU's long style with named presentation, so one day reads "yesterday". A time
// after now counts as now.
QString inWords(const QDateTime& then, const QDateTime& now);

} // namespace tovali::RelativeTime
