#pragma once

#include "platform/Defaults.h"

#include <QSettings>
#include <QString>
#include <QVariantMap>

#include <memory>

namespace tovali {

// A preferences domain kept in an INI file through QSettings.
class IniDefaults final : public Defaults {
public:
    // Preferences files are a few lines; anything beyond this is not one.
    static constexpr qint64 kFileLimit = qint64(1) << 20;

    // A domain over the file. QSettings reads the file itself, so the file is checked first, and
    // again before every write: a link, a FIFO, a device or a file larger than the limit in its
    // place, or a file that cannot be parsed, is moved aside under a name that says so (and
    // logged), and the domain starts from its defaults. When the move fails the file is left
    // untouched and changes last only until Tovali quits.
    explicit IniDefaults(const QString& file);

    // Opens a domain only when its file is a regular file that parses; absent otherwise.
    static std::unique_ptr<IniDefaults> openExisting(const QString& file);

    QString fileName() const { return m_file; }

    void registerDefaults(const QVariantMap& defaults) override;
    bool contains(const QString& key) const override;
    QVariant object(const QString& key) const override;
    void set(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;

private:
    bool admitFile(const QString& reasonIfUnparsed = {});
    void flush();

    QString m_file;
    // Absent while a file that failed the check could not be moved aside: then values live in
    // m_unsaved only.
    std::unique_ptr<QSettings> m_settings;
    QVariantMap m_unsaved;
    QVariantMap m_registered;
};

} // namespace tovali
