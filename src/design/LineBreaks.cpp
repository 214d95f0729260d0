#include "design/LineBreaks.h"

#include <QTextLayout>

namespace tovali::LineBreaks {

namespace {

constexpr QChar kJoiner(0x2060); // WORD JOINER

// A word the reader takes in as one: a path, or keys pressed together.
bool holdsWhole(QStringView word)
{
    if (word.contains(u'/'))
        return true;
    const qsizetype plus = word.indexOf(u'+');
    return plus > 0 && plus + 1 < word.size();
}

// Joiners between the characters of a word that must not break, or between a hyphen and the
// letter after it in a hyphenated word.
void appendWord(QString& out, QStringView word)
{
    const bool whole = holdsWhole(word);
    for (qsizetype i = 0; i < word.size(); ++i) {
        const QChar c = word[i];
        if (i > 0 && !c.isLowSurrogate() && !word[i - 1].isHighSurrogate() &&
            (whole || (word[i - 1] == u'-' && c.isLetter() && i >= 2 && word[i - 2].isLetter())))
            out += kJoiner;
        out += c;
    }
}

} // namespace

QString held(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / 4);
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !text[i].isSpace())
            continue;
        appendWord(out, QStringView(text).mid(start, i - start));
        if (i < text.size())
            out += text[i];
        start = i + 1;
    }
    return out;
}

QStringList lines(const QString& text, const QFont& font, qreal width)
{
    const QString shown = held(text);
    QTextLayout layout(shown, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList out;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        QString part = shown.mid(line.textStart(), line.textLength());
        part.remove(kJoiner);
        out.append(part.trimmed());
    }
    layout.endLayout();
    return out;
}

} // namespace tovali::LineBreaks
