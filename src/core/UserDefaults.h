#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

namespace tovali {

// A preferences domain kept in an INI file. Registered defaults live in memory only: they answer
// for keys that hold no stored value and are never written.
class UserDefaults {
public:
    // A domain over the file. A file that exists but cannot be parsed is moved aside under a name
    // that says so (and logged), so a later write never overwrites what the user had.
    explicit UserDefaults(const QString& file);

    // The application's own domain, <storeDir>/defaults.conf.
    static UserDefaults& standard();
    static void resetStandardForTesting();

    // Opens a domain only when its file exists and parses; absent otherwise.
    static std::unique_ptr<UserDefaults> openExisting(const QString& file);

    QString fileName() const;

    void registerDefaults(const QVariantMap& defaults);
    // True when a value is stored for the key (registered defaults do not count).
    bool contains(const QString& key) const;
    // The stored value, else the registered one, else an invalid QVariant.
    QVariant object(const QString& key) const;
    bool boolForKey(const QString& key) const;

    // Stores and writes through at once; a failed write is logged and the value stays in memory.
    void set(const QString& key, const QVariant& value);
    void remove(const QString& key);

private:
    void flush();

    std::unique_ptr<QSettings> m_settings;
    QVariantMap m_registered;
};

} // namespace tovali
