#pragma once

#include <QObject>

#include <optional>

namespace tovali {

// The desktop's light or dark preference, followed live.
class Appearance : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // True for the dark appearance.
    bool isDark() const { return m_override.value_or(m_dark); }
    // Forces an appearance (the gallery and the snapshots draw both); nullopt follows the desktop.
    void setOverride(std::optional<bool> dark);

    // The one source of the run: the desktop portal's colour scheme, else the palette's lightness.
    static Appearance& shared();
    // A new source on the session bus (tests make their own).
    static Appearance* createFromDesktop(QObject* parent = nullptr);

signals:
    void changed();

protected:
    void setDark(bool dark);

private:
    bool m_dark = false;
    std::optional<bool> m_override;
};

} // namespace tovali
