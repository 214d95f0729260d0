#include "updates/ui/ReleaseNotesView.h"

#include "design/MonoColors.h"
#include "design/Style.h"
#include "updates/ui/UpdateStyle.h"

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QScrollBar>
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
    setOpenLinks(false);
    setFont(st::font(s.notesFontSize));
    document()->setDefaultFont(st::font(s.notesFontSize));
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    QPalette p = palette();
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
    verticalScrollBar()->setValue(0);
}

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
