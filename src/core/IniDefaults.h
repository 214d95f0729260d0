#pragma once

#include "core/IniFile.h"
#include "platform/Defaults.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace tovali {

// A preferences domain kept in an INI file (the form QSettings writes), read and written by
// Tovali itself: the file is read once, non-blocking and only as a regular file within the
// limit, and written whole and atomically.
class IniDefaults final : public Defaults {
public:
    // Preferences files are a few lines; anything beyond this is not one.
    static constexpr qint64 kFileLimit = qint64(1) << 20;

    // A domain over the file. A link, a FIFO, a device or a file larger than the limit in its
    // place, or a file that cannot be parsed, is moved aside under a name that says so (and
    // logged), and the domain starts from its defaults. The file is looked at again before every
    // write: keys changed there by hand meanwhile are kept, and what stands in its place then is
    // moved aside the same way. When the move fails the file is left untouched and changes last
    // only until Tovali quits.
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
    IniDefaults(const QString& file, IniFile content);

    struct OnDisk {
        std::optional<IniFile> content; // when a file was read and parsed
        QString problem;                // why what lies there cannot be used; empty when none
    };
    OnDisk readFile() const;
    bool keepAside(const QString& problem);
    void save(const std::function<void(IniFile&)>& change);

    QString m_file;
    IniFile m_content;
    QVariantMap m_registered;
};

} // namespace tovali
