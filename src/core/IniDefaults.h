#pragma once

#include "platform/Defaults.h"

#include <QSettings>
#include <QString>

#include <memory>

namespace tovali {

// A preferences domain kept in an INI file through QSettings.
class IniDefaults final : public Defaults {
public:
    // A domain over the file. A file that exists but cannot be parsed is moved aside under a name
    // that says so (and logged), so a later write never overwrites what the user had.
    explicit IniDefaults(const QString& file);

    // Opens a domain only when its file exists and parses; absent otherwise.
    static std::unique_ptr<IniDefaults> openExisting(const QString& file);

    QString fileName() const;

    void registerDefaults(const QVariantMap& defaults) override;
    bool contains(const QString& key) const override;
    QVariant object(const QString& key) const override;
    void set(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;

private:
    void flush();

    std::unique_ptr<QSettings> m_settings;
    QVariantMap m_registered;
};

} // namespace tovali
