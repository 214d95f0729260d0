#pragma once

#include <QObject>

#include <optional>

namespace tovali {

// The desktop's light or dark preference, followed live. This base class alone never changes on
// its own (it is light until told otherwise); the desktop's source is a subclass.
class Appearance : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // True for the dark appearance.
    bool isDark() const { return m_override.value_or(m_dark); }
    // Forces an appearance (the gallery and the snapshots draw both); nullopt follows the desktop.
    void setOverride(std::optional<bool> dark)
    {
        const bool before = isDark();
        m_override = dark;
        if (isDark() != before)
            emit changed();
    }

signals:
    // The effective appearance changed.
    void changed();

protected:
    // What the desktop prefers now.
    void setDark(bool dark)
    {
        const bool before = isDark();
        m_dark = dark;
        if (isDark() != before)
            emit changed();
    }

private:
    bool m_dark = false;
    std::optional<bool> m_override;
};

} // namespace tovali
