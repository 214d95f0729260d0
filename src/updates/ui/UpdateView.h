#pragma once

#include "updates/Updater.h"

#include <QUrl>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace tovali {

class PageHeader;
class ProgressLine;
class ReleaseNotesView;

// The content of the update window for one state of the updater: the offer with both versions
// and the release notes, the download's progress, the outcome of a check, or an error. Draws
// only; the user's answers leave as signals.
class UpdateView : public QWidget {
    Q_OBJECT
public:
    // ourVersion is the running copy's display version.
    explicit UpdateView(const QString& ourVersion, QWidget* parent = nullptr);

    // installsArchives: this copy installs the update itself (else it offers the release page).
    void setState(const UpdateState& state, bool installsArchives);
    const UpdateState& state() const { return m_state; }

    // The header's title and subtitle as shown now, for tests and the window's accessibility.
    QString title() const;
    QString subtitle() const;
    ProgressLine* progressLine() const { return m_progress; }

signals:
    void installRequested();
    void releasePageRequested(const QUrl& page);
    void remindLaterRequested();
    void skipRequested();
    void cancelRequested();
    void doneRequested();

private:
    void rebuild();
    void addHeader(const QString& title, const QString& subtitle);
    void addNotes(const AppcastItem& item);
    void addMessage(const QString& text);
    void addProgress(bool indeterminate);
    QHBoxLayout* addButtonRow();
    QString downloadText() const;
    qreal downloadFraction() const;

    QString m_ourVersion;
    UpdateState m_state;
    bool m_installsArchives = false;
    bool m_built = false;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_content = nullptr;
    PageHeader* m_header = nullptr;
    ProgressLine* m_progress = nullptr;
    ReleaseNotesView* m_notes = nullptr;
};

} // namespace tovali
