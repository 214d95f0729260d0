#include "core/IniDefaults.h"

#include "core/StoreFiles.h"
#include "platform/SystemLog.h"

#include <QDir>
#include <QFileInfo>

namespace tovali {

namespace {
// QSettings parses lazily and only then knows whether the file was readable.
QSettings::Status parsedStatus(QSettings& settings)
{
    settings.allKeys();
    return settings.status();
}
} // namespace

IniDefaults::IniDefaults(const QString& file)
{
    m_settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
    // QSettings would rewrite a file it could not parse with only the keys it understood.
    if (parsedStatus(*m_settings) == QSettings::FormatError && QFileInfo(file).isFile()) {
        m_settings.reset();
        const auto kept = StoreFiles::keepAside(file);
        if (kept)
            SystemLog::write(QStringLiteral("preferences file %1 could not be read; kept "
                                            "as %2, starting with defaults")
                                 .arg(file, *kept));
        else
            SystemLog::write(QStringLiteral("preferences file %1 could not be read and "
                                            "could not be kept aside; it is left untouched")
                                 .arg(file));
        m_settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
    }
}

std::unique_ptr<IniDefaults> IniDefaults::openExisting(const QString& file)
{
    if (!QFileInfo(file).isFile())
        return nullptr;
    QSettings probe(file, QSettings::IniFormat);
    if (parsedStatus(probe) != QSettings::NoError)
        return nullptr;
    return std::make_unique<IniDefaults>(file);
}

QString IniDefaults::fileName() const
{
    return m_settings->fileName();
}

void IniDefaults::registerDefaults(const QVariantMap& defaults)
{
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        m_registered.insert(it.key(), it.value());
}

bool IniDefaults::contains(const QString& key) const
{
    return m_settings->contains(key);
}

QVariant IniDefaults::object(const QString& key) const
{
    if (m_settings->contains(key))
        return m_settings->value(key);
    return m_registered.value(key);
}

void IniDefaults::set(const QString& key, const QVariant& value)
{
    m_settings->setValue(key, value);
    flush();
}

void IniDefaults::remove(const QString& key)
{
    m_settings->remove(key);
    flush();
}

void IniDefaults::flush()
{
    QDir().mkpath(QFileInfo(m_settings->fileName()).absolutePath());
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError)
        SystemLog::write(
            QStringLiteral("could not save preferences to %1").arg(m_settings->fileName()));
}

} // namespace tovali
