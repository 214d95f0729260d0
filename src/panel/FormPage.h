#pragma once

#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace tovali {

// The frame of the panel's deeper pages that hold a form: the title with the way back above, and
// the page's body below it inside the page's own margins.
class FormPage : public QWidget {
    Q_OBJECT
public:
    struct Margins {
        int side, above, below, spacing;
    };

    FormPage(const QString& title, const Margins& margins, std::function<void()> back,
             QWidget* parent = nullptr);

protected:
    // Where the page's parts go, one under another.
    QVBoxLayout* body() const { return m_body; }

private:
    QVBoxLayout* m_body;
};

} // namespace tovali
