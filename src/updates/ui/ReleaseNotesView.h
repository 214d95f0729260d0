#pragma once

#include "updates/Appcast.h"

#include <QTextBrowser>

namespace tovali {

// A release's notes, rendered from Markdown, plain text or HTML in the window's colours. Only
// web links are followed, in the desktop's browser; nothing is fetched to draw the notes.
class ReleaseNotesView : public QTextBrowser {
    Q_OBJECT
public:
    explicit ReleaseNotesView(QWidget* parent = nullptr);
    void setNotes(const QString& notes, NotesFormat format);
    // The height the notes need at this width, up to the window's limit (then they scroll).
    int fittingHeight(int width) const;

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    // Gives every format the window's type scale and colours, whatever the notes asked for.
    void restyle();
};

} // namespace tovali
