/*
 * Keeps preferences in an INI file through QSettings, with registered defaults held in memory
 * behind it. A read tries the stored value first and then the registered one, while every change
 * goes to the settings object and is flushed to disk before the call returns. Construction forces
 * a parse first, so an unparsable file is dealt with before any write can reach it.
 */
#include "core/UserDefaults.h"

#include "core/Paths.h"
#include "core/StoreFiles.h"
#include "platform/SystemLog.h"

#include <QDir>
#include <QFileInfo>

namespace tovali {

namespace {
std::unique_ptr<UserDefaults> g_standard;
}

namespace {
// QSettings parses lazily and only then knows whether the file was readable.
QSettings::Status parsedStatus(QSettings& settings)
{
    settings.allKeys();
    return settings.status();
}
} // namespace

UserDefaults::UserDefaults(const QString& file)
{
    m_settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
    // QSettings would rewrite a file it could not parse with only the keys it understood.
    if (parsedStatus(*m_settings) == QSettings::FormatError && QFileInfo(file).isFile()) {
        // Only a format error on an existing file gets here; a missing file parses as empty and an
        // access error keeps the first settings object.
        m_settings.reset();
        const auto kept = StoreFiles::keepAside(file);
        if (kept)
            SystemLog::write(QStringLiteral("Tovali: preferences file %1 could not be read; kept "
                                            "as %2, starting with defaults")
                                 .arg(file, *kept));
        else
            SystemLog::write(QStringLiteral("Tovali: preferences file %1 could not be read and "
                                            "could not be kept aside; it is left untouched")
                                 .arg(file));
        m_settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
    }
}

UserDefaults& UserDefaults::standard()
{
    if (!g_standard)
        g_standard = std::make_unique<UserDefaults>(Paths::defaultsFile());
    return *g_standard;
}

void UserDefaults::resetStandardForTesting()
{
    // References handed out by standard() dangle after this, and the next call builds a new domain
    // without the defaults registered earlier.
    g_standard.reset();
}

std::unique_ptr<UserDefaults> UserDefaults::openExisting(const QString& file)
{
    if (!QFileInfo(file).isFile())
        return nullptr;
    // Probed separately because the constructor would move a malformed file aside; here it stays
    // in place and the caller gets null.
    QSettings probe(file, QSettings::IniFormat);
    if (parsedStatus(probe) != QSettings::NoError)
        return nullptr;
    return std::make_unique<UserDefaults>(file);
}

QString UserDefaults::fileName() const
{
    return m_settings->fileName();
}

void UserDefaults::registerDefaults(const QVariantMap& defaults)
{
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        m_registered.insert(it.key(), it.value());
}

bool UserDefaults::contains(const QString& key) const
{
    return m_settings->contains(key);
}

QVariant UserDefaults::object(const QString& key) const
{
    // Presence decides, not truth: a stored false wins over a registered true.
    if (m_settings->contains(key))
        return m_settings->value(key);
    return m_registered.value(key);
}

bool UserDefaults::boolForKey(const QString& key) const
{
    return object(key).toBool();
}

void UserDefaults::set(const QString& key, const QVariant& value)
{
    m_settings->setValue(key, value);
    flush();
}

void UserDefaults::remove(const QString& key)
{
    // QSettings also drops the key's children, so removing "a" removes "a/b"; registered defaults
    // then answer again.
    m_settings->remove(key);
    flush();
}

void UserDefaults::flush()
{
    QDir().mkpath(QFileInfo(m_settings->fileName()).absolutePath());
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError)
        SystemLog::write(
            QStringLiteral("Tovali: could not save preferences to %1").arg(m_settings->fileName()));
}

} // namespace tovali
