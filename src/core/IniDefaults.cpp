#include "core/IniDefaults.h"

#include "core/DirFiles.h"
#include "core/StoreFiles.h"
#include "platform/RegularFile.h"
#include "platform/SystemLog.h"

#include <QFileInfo>

namespace tovali {

IniDefaults::IniDefaults(const QString& file) : m_file(file)
{
    OnDisk disk = readFile();
    if (disk.content)
        m_content = std::move(*disk.content);
    else if (!disk.problem.isEmpty())
        keepAside(disk.problem);
}

IniDefaults::IniDefaults(const QString& file, IniFile content)
    : m_file(file), m_content(std::move(content))
{
}

std::unique_ptr<IniDefaults> IniDefaults::openExisting(const QString& file)
{
    const RegularFile::Read read = RegularFile::read(file, kFileLimit, RegularFile::Links::refuse);
    if (read.status == RegularFile::Read::Status::missing)
        return nullptr;
    if (!read.ok()) {
        SystemLog::write(QStringLiteral("ignoring the older preferences file %1: %2")
                             .arg(SystemLog::value(file), read.error));
        return nullptr;
    }
    // A file that does not parse is passed over quietly, and looked at again at the next start.
    auto content = IniFile::parse(read.bytes);
    if (!content)
        return nullptr;
    return std::unique_ptr<IniDefaults>(new IniDefaults(file, std::move(*content)));
}

// What lies at the file's place now, read once: never through a link, never blocking on a FIFO
// or a device, never more than the limit.
IniDefaults::OnDisk IniDefaults::readFile() const
{
    const RegularFile::Read read =
        RegularFile::read(m_file, kFileLimit, RegularFile::Links::refuse);
    if (read.status == RegularFile::Read::Status::missing)
        return {};
    if (!read.ok())
        return {std::nullopt, read.error};
    QString why;
    auto content = IniFile::parse(read.bytes, &why);
    if (!content)
        return {std::nullopt, QStringLiteral("it cannot be parsed: ") + why};
    return {std::move(content), {}};
}

// Moves what cannot be read out of the way, so nothing the user had is written over. False when
// it has to stay where it is.
bool IniDefaults::keepAside(const QString& problem)
{
    QString error;
    if (const auto kept = StoreFiles::keepAside(m_file, &error)) {
        SystemLog::write(QStringLiteral("preferences file %1 could not be read (%2); kept as %3, "
                                        "starting with defaults")
                             .arg(SystemLog::value(m_file), problem, SystemLog::value(*kept)));
        return true;
    }
    SystemLog::write(QStringLiteral("preferences file %1 could not be read (%2) and could not be "
                                    "kept aside (%3); it is left untouched and changes are not "
                                    "saved")
                         .arg(SystemLog::value(m_file), problem, error));
    return false;
}

void IniDefaults::registerDefaults(const QVariantMap& defaults)
{
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        m_registered.insert(it.key(), it.value());
}

bool IniDefaults::contains(const QString& key) const
{
    return m_content.contains(key);
}

QVariant IniDefaults::object(const QString& key) const
{
    if (const auto stored = m_content.value(key))
        return *stored;
    return m_registered.value(key);
}

void IniDefaults::set(const QString& key, const QVariant& value)
{
    save([&](IniFile& file) { file.setValue(key, value); });
}

void IniDefaults::remove(const QString& key)
{
    save([&](IniFile& file) { file.remove(key); });
}

void IniDefaults::save(const std::function<void(IniFile&)>& change)
{
    change(m_content);
    if (const auto error = DirFiles::createFolders(QFileInfo(m_file).absolutePath())) {
        SystemLog::write(QStringLiteral("could not save preferences: ") + *error);
        return;
    }
    // The file as it is now is the base, so a key changed by hand since it was read stays
    // changed; what cannot be read there is moved aside first.
    OnDisk disk = readFile();
    if (disk.content) {
        change(*disk.content);
        m_content = std::move(*disk.content);
    } else if (!disk.problem.isEmpty() && !keepAside(disk.problem)) {
        return;
    }
    if (const auto error = StoreFiles::writeAtomically(m_file, m_content.toBytes()))
        SystemLog::write(QStringLiteral("could not save preferences: ") + *error);
}

} // namespace tovali
