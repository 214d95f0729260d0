/*
 * Shows release notes as formatted text that matches the update window. setNotes() imports the
 * text, then restyle() walks the resulting document and replaces the spacing, heading fonts and
 * link colours the import left. fittingHeight() measures a copy of that document, so it has to be
 * called after setNotes(). Link clicks go through one handler that passes http and https addresses
 * to the desktop.
 */
#include "updates/ui/ReleaseNotesView.h"

#include "design/MonoColors.h"
#include "design/Style.h"
#include "updates/ui/UpdateStyle.h"

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tovali {

ReleaseNotesView::ReleaseNotesView(QWidget* parent) : QTextBrowser(parent)
{
    const auto& s = st::updateWindow;
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Left on, this would make the browser load a clicked link into itself. Off, a click only
    // emits anchorClicked, and the handler below drops other schemes such as file.
    setOpenLinks(false);
    setFont(st::font(s.notesFontSize));
    document()->setDefaultFont(st::font(s.notesFontSize));
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    QPalette p = palette();
    // The palette is set only here, so new colours need a new view; UpdateView makes one on each
    // rebuild.
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, MonoColors::primary());
    p.setColor(QPalette::Link, MonoColors::primary());
    p.setColor(QPalette::LinkVisited, MonoColors::primary());
    setPalette(p);
    connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl& url) {
        if (url.scheme() == u"https" || url.scheme() == u"http")
            QDesktopServices::openUrl(url);
    });
}

void ReleaseNotesView::setNotes(const QString& notes, NotesFormat format)
{
    switch (format) {
    case NotesFormat::markdown:
        setMarkdown(notes);
        break;
    case NotesFormat::plainText:
        setPlainText(notes);
        break;
    case NotesFormat::html:
        setHtml(notes);
        break;
    }
    restyle();
    verticalScrollBar()->setValue(0);
}

void ReleaseNotesView::restyle()
{
    const auto& s = st::updateWindow;
    QTextDocument* doc = document();
    doc->setIndentWidth(s.notesIndent);
    QTextCursor cursor(doc);
    // Joins the format changes below into one edit, closed by endEditBlock() at the end.
    cursor.beginEditBlock();
    bool first = true;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        QTextCursor c(block);
        QTextBlockFormat bf = block.blockFormat();
        const int level = bf.headingLevel();
        // The first block sits flush with the top; after it a heading gets 8 above and a paragraph
        // 4. Bottom margins are zero, so gaps never add up.
        bf.setTopMargin(first ? 0 : (level > 0 ? s.notesHeadingGap : s.notesParagraphGap));
        bf.setBottomMargin(0);
        c.setBlockFormat(bf);
        first = false;
        if (level == 0)
            continue;
        c.select(QTextCursor::BlockUnderCursor);
        QTextCharFormat heading;
        heading.setFont(
            st::font(level <= 2 ? s.notesHeadingSize : s.notesSubheadingSize, QFont::DemiBold),
            QTextCharFormat::FontPropertiesSpecifiedOnly);
        heading.setProperty(QTextFormat::FontSizeAdjustment, 0);
        c.mergeCharFormat(heading);
    }
    // Links take the text's colour, underlined: the importers paint them in the desktop's link
    // blue, which the monochrome window does not use and the dark surface would swallow.
    QList<std::pair<int, int>> anchors;
    // Positions are gathered first and formatted afterwards, because merging a format can split or
    // join the very fragments this loop is walking.
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.isValid() && f.charFormat().isAnchor())
                anchors.append({f.position(), f.length()});
        }
    }
    for (const auto& [position, length] : anchors) {
        QTextCursor c(doc);
        c.setPosition(position);
        c.setPosition(position + length, QTextCursor::KeepAnchor);
        QTextCharFormat link;
        link.setForeground(MonoColors::primary());
        link.setFontUnderline(true);
        c.mergeCharFormat(link);
    }
    cursor.endEditBlock();
}

// Wraps a clone at the given width, so the document on screen keeps its own layout. The height is
// rounded up and held between 18 and 240: 100.2 gives 101, and 300 gives 240.
int ReleaseNotesView::fittingHeight(int width) const
{
    const auto& s = st::updateWindow;
    std::unique_ptr<QTextDocument> doc(document()->clone());
    doc->setTextWidth(width);
    const int h = int(std::ceil(doc->size().height()));
    return std::clamp(h, int(s.notesMinHeight), int(s.notesMaxHeight));
}

QVariant ReleaseNotesView::loadResource(int, const QUrl&)
{
    // Images and style sheets the notes name are not fetched: not from the web, and not from
    // the disk either.
    return {};
}

} // namespace tovali
