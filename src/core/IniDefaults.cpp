#include "core/IniDefaults.h"

#include "core/DirFiles.h"
#include "core/StoreFiles.h"
#include "platform/RegularFile.h"
#include "platform/SystemLog.h"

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

IniDefaults::IniDefaults(const QString& file) : m_file(file)
{
    if (!admitFile())
        return;
    m_settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
    // QSettings would rewrite a file it could not parse with only the keys it understood.
    if (parsedStatus(*m_settings) == QSettings::FormatError && QFileInfo(file).isFile()) {
        m_settings.reset();
        if (!admitFile(QStringLiteral("it cannot be parsed")))
            return;
        m_settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
    }
}

// True when the file may be read and written through QSettings: it is missing, or a regular file
// within the limit, or it failed and has been moved aside. With a reason, the file failed
// already for that reason.
bool IniDefaults::admitFile(const QString& reasonIfUnparsed)
{
    const auto problem = reasonIfUnparsed.isEmpty() ? RegularFile::check(m_file, kFileLimit)
                                                    : std::optional<QString>(reasonIfUnparsed);
    if (!problem)
        return true;
    QString error;
    if (const auto kept = StoreFiles::keepAside(m_file, &error)) {
        SystemLog::write(QStringLiteral("preferences file %1 could not be read (%2); kept as %3, "
                                        "starting with defaults")
                             .arg(SystemLog::value(m_file), *problem, SystemLog::value(*kept)));
        return true;
    }
    SystemLog::write(QStringLiteral("preferences file %1 could not be read (%2) and could not be "
                                    "kept aside (%3); it is left untouched and changes are not "
                                    "saved")
                         .arg(SystemLog::value(m_file), *problem, error));
    return false;
}

std::unique_ptr<IniDefaults> IniDefaults::openExisting(const QString& file)
{
    if (!QFileInfo(file).isFile())
        return nullptr;
    if (const auto problem = RegularFile::check(file, kFileLimit)) {
        SystemLog::write(QStringLiteral("ignoring the older preferences file %1: %2")
                             .arg(SystemLog::value(file), *problem));
        return nullptr;
    }
    QSettings probe(file, QSettings::IniFormat);
    if (parsedStatus(probe) != QSettings::NoError)
        return nullptr;
    return std::make_unique<IniDefaults>(file);
}

void IniDefaults::registerDefaults(const QVariantMap& defaults)
{
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        m_registered.insert(it.key(), it.value());
}

bool IniDefaults::contains(const QString& key) const
{
    return m_settings ? m_settings->contains(key) : m_unsaved.contains(key);
}

QVariant IniDefaults::object(const QString& key) const
{
    if (contains(key))
        return m_settings ? m_settings->value(key) : m_unsaved.value(key);
    return m_registered.value(key);
}

void IniDefaults::set(const QString& key, const QVariant& value)
{
    if (!m_settings) {
        m_unsaved.insert(key, value);
        return;
    }
    m_settings->setValue(key, value);
    flush();
}

void IniDefaults::remove(const QString& key)
{
    if (!m_settings) {
        m_unsaved.remove(key);
        return;
    }
    m_settings->remove(key);
    flush();
}

void IniDefaults::flush()
{
    // QSettings reads the file again before it writes when the file changed meanwhile.
    if (!admitFile())
        return;
    if (const auto error = DirFiles::createFolders(QFileInfo(m_file).absolutePath())) {
        SystemLog::write(QStringLiteral("could not save preferences: ") + *error);
        return;
    }
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError)
        SystemLog::write(QStringLiteral("could not save preferences: %1: %2")
                             .arg(SystemLog::value(m_file),
                                  m_settings->status() == QSettings::AccessError
                                      ? QStringLiteral("it or its folder cannot be written")
                                      : QStringLiteral("it cannot be parsed")));
}

} // namespace tovali
