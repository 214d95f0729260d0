#pragma once

#include "core/AppKind.h"

#include <QWidget>

namespace tovali {

class NumericTextLabel;

// The title of one app's section: its name, and how many of its accounts are open. A heading to
// assistive technology.
class SectionHeader : public QWidget {
    Q_OBJECT
public:
    explicit SectionHeader(AppKind kind, QWidget* parent = nullptr);
    AppKind kind() const { return m_kind; }
    QString countText() const;
    void setCountText(const QString& text, bool animated = true);

private:
    AppKind m_kind;
    NumericTextLabel* m_count;
};

} // namespace tovali
