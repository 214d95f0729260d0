#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace tovali {

// A preferences domain (the user defaults). Registered defaults live in memory only: they
// answer for keys that hold no stored value and are never written.
class Defaults {
public:
    virtual ~Defaults() = default;

    virtual void registerDefaults(const QVariantMap& defaults) = 0;
    // True when a value is stored for the key (registered defaults do not count).
    virtual bool contains(const QString& key) const = 0;
    // The stored value, else the registered one, else an invalid QVariant.
    virtual QVariant object(const QString& key) const = 0;
    bool boolForKey(const QString& key) const { return object(key).toBool(); }

    // Stores and writes through at once; a failed write is logged and the value stays in memory.
    virtual void set(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;
};

} // namespace tovali
