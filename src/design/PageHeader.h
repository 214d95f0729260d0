#pragma once

#include <QWidget>

#include <functional>

class QLabel;

namespace tovali {

class GlassIconButton;

// A page's title row: an optional back button (Ctrl+[), the title with an optional subtitle,
// and a trailing view.
class PageHeader : public QWidget {
    Q_OBJECT
public:
    PageHeader(const QString& title, const QString& subtitle = {}, std::function<void()> back = {},
               QWidget* trailing = nullptr, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    GlassIconButton* backButton() const { return m_back; }
    void setSubtitle(const QString& subtitle);

private:
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    GlassIconButton* m_back = nullptr;
};

} // namespace tovali
