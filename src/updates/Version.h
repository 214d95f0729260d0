#pragma once

#include <QString>

namespace tovali {

// Orders version strings the way release numbers are meant: dot-separated numbers compared as
// numbers (1.10 is newer than 1.9), missing parts counting as zero (1.2 equals 1.2.0), and a
// pre-release tag after the numbers ("1.2b1", "1.2-rc.2") older than the release itself. Tags
// compare piece by piece: numbers as numbers, words by their letters, a number above a word.
// Negative when a is older than b, zero when equal, positive when newer.
int compareVersions(const QString& a, const QString& b);

// Whether the text starts with a number, so it can be ordered at all.
bool isVersion(const QString& text);

} // namespace tovali
