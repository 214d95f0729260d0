#include "updates/Version.h"

#include <QList>
#include <QStringView>

#include <algorithm>

namespace tovali {

namespace {

struct Parsed {
    QList<qulonglong> numbers;
    QString tag; // empty for a release
};

// Digits at the start of s, advancing past them; values beyond 64 bits saturate, so a silly
// version still orders above every sane one.
qulonglong takeNumber(QStringView s, qsizetype& i)
{
    qulonglong value = 0;
    for (; i < s.size() && s[i].isDigit(); ++i) {
        const int digit = s[i].digitValue();
        value = value > (~0ULL - digit) / 10 ? ~0ULL : value * 10 + digit;
    }
    return value;
}

Parsed parse(const QString& text)
{
    Parsed p;
    const QStringView s = QStringView(text).trimmed();
    qsizetype i = 0;
    while (i < s.size() && s[i].isDigit()) {
        p.numbers.append(takeNumber(s, i));
        // A dot continues the numbers only when another number follows it.
        if (i + 1 < s.size() && s[i] == u'.' && s[i + 1].isDigit())
            ++i;
        else
            break;
    }
    QStringView rest = s.mid(i);
    while (!rest.isEmpty() && (rest.front() == u'-' || rest.front() == u'.' ||
                               rest.front() == u'_' || rest.front() == u'~'))
        rest = rest.mid(1);
    // Build metadata names the same release.
    if (const qsizetype plus = rest.indexOf(u'+'); plus >= 0)
        rest = rest.left(plus);
    p.tag = rest.toString().toLower();
    return p;
}

// A tag's pieces: runs of digits and runs of other letters and numbers, separators dropped. A
// number that is not a decimal digit ("²", "Ⅻ") belongs to a word, like a letter.
int compareTags(const QString& a, const QString& b)
{
    qsizetype i = 0, j = 0;
    const auto skip = [](const QString& s, qsizetype& k) {
        while (k < s.size() && !s[k].isLetterOrNumber())
            ++k;
    };
    while (true) {
        skip(a, i);
        skip(b, j);
        if (i >= a.size() || j >= b.size())
            return (i < a.size()) - (j < b.size());
        const bool da = a[i].isDigit(), db = b[j].isDigit();
        if (da && db) {
            const qulonglong x = takeNumber(a, i), y = takeNumber(b, j);
            if (x != y)
                return x < y ? -1 : 1;
        } else if (da != db) {
            return da ? 1 : -1;
        } else {
            const qsizetype si = i, sj = j;
            const auto word = [](QChar c) { return c.isLetterOrNumber() && !c.isDigit(); };
            while (i < a.size() && word(a[i]))
                ++i;
            while (j < b.size() && word(b[j]))
                ++j;
            const int c = QStringView(a).mid(si, i - si).compare(QStringView(b).mid(sj, j - sj));
            if (c != 0)
                return c < 0 ? -1 : 1;
        }
    }
}

} // namespace

bool isVersion(const QString& text)
{
    const QString t = text.trimmed();
    return !t.isEmpty() && t.front().isDigit();
}

int compareVersions(const QString& a, const QString& b)
{
    const Parsed x = parse(a), y = parse(b);
    const qsizetype n = std::max(x.numbers.size(), y.numbers.size());
    for (qsizetype k = 0; k < n; ++k) {
        const qulonglong u = k < x.numbers.size() ? x.numbers[k] : 0;
        const qulonglong v = k < y.numbers.size() ? y.numbers[k] : 0;
        if (u != v)
            return u < v ? -1 : 1;
    }
    if (x.tag.isEmpty() || y.tag.isEmpty())
        return int(x.tag.isEmpty()) - int(y.tag.isEmpty());
    return compareTags(x.tag, y.tag);
}

} // namespace tovali
