#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

// Where a paragraph may break onto a new line. Never inside a hyphenated word ("sign-in"), a path
// ("~/.codex-Work") or a key combination ("Ctrl+Alt+Space"): such a word moves to the next line
// whole. The text as laid out carries invisible word joiners where it must hold together.
namespace tovali::LineBreaks {

// The text with word joiners (U+2060, invisible and of no width) where no line may break.
QString held(const QString& text);
// The text broken into lines at a width, in the font, as it is drawn with held(); each line as
// the reader sees it, without the joiners and without the spaces it was broken at.
QStringList lines(const QString& text, const QFont& font, qreal width);

} // namespace tovali::LineBreaks
