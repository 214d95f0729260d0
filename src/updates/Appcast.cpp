/*
 * Turns the bytes of an RSS update feed into a list of releases and picks the one to offer. parse
 * walks the document forward once and hands each item to readItem, which gathers versions, notes
 * and enclosures. A fault in the XML fails the whole parse, while an unusable item or enclosure
 * drops only itself. bestUpdate then works on the finished list alone and keeps nothing between
 * calls.
 */
#include "updates/Appcast.h"

#include "updates/Version.h"

#include <QXmlStreamReader>

namespace tovali {

std::optional<Enclosure> AppcastItem::enclosure(const QString& type) const
{
    // With two enclosures of the same type, the first in the feed wins. The match is exact, case
    // included.
    for (const Enclosure& e : enclosures) {
        if (e.type == type)
            return e;
    }
    return std::nullopt;
}

namespace Appcast {

namespace {

bool isSparkle(const QXmlStreamReader& r, QStringView name)
{
    // Compares the namespace's address, so the feed may bind it to whatever prefix it likes.
    return r.namespaceUri() == kNamespace && r.name() == name;
}

bool isPlain(const QXmlStreamReader& r, QStringView name)
{
    return r.namespaceUri().isEmpty() && r.name() == name;
}

QString sparkleAttribute(const QXmlStreamAttributes& a, const QString& name)
{
    return a.value(kNamespace, name).toString().trimmed();
}

NotesFormat notesFormat(QStringView format)
{
    if (format == u"plain-text")
        return NotesFormat::plainText;
    if (format == u"html")
        return NotesFormat::html;
    // A missing or unknown format lands here, and so does "HTML", since the comparison is
    // case-sensitive.
    return NotesFormat::markdown;
}

std::optional<Enclosure> readEnclosure(const QXmlStreamAttributes& a)
{
    Enclosure e;
    e.url = QUrl(a.value(QStringLiteral("url")).toString().trimmed(), QUrl::StrictMode);
    bool ok = false;
    e.length = a.value(QStringLiteral("length")).toString().trimmed().toLongLong(&ok);
    e.type = a.value(QStringLiteral("type")).toString().trimmed();
    e.signature = sparkleAttribute(a, QStringLiteral("edSignature")).toLatin1();
    // A length such as "12 MB" clears ok, and a missing one does too. The signature is only
    // required to be present here; its value is not checked.
    if (!e.url.isValid() || e.url.isRelative() || !ok || e.length <= 0 || e.signature.isEmpty())
        return std::nullopt;
    return e;
}

// Reads one <item>; the reader stands on its start element.
std::optional<AppcastItem> readItem(QXmlStreamReader& r)
{
    AppcastItem item;
    QString enclosureVersion, enclosureDisplayVersion;
    // The loop ends at the item's own end tag, so each branch must consume its child up to that
    // child's end. A branch that left the reader inside a child would make the loop stop early or
    // take nested elements for the item's own.
    while (r.readNextStartElement()) {
        if (isSparkle(r, u"version")) {
            item.version = r.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        } else if (isSparkle(r, u"shortVersionString")) {
            item.displayVersion = r.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        } else if (isPlain(r, u"title")) {
            item.title = r.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        } else if (isPlain(r, u"description")) {
            // The attribute must be read first: readElementText moves the reader past the start
            // tag that carries it.
            item.notesFormat =
                notesFormat(r.attributes().value(kNamespace, QStringLiteral("format")));
            item.notes = r.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        } else if (isPlain(r, u"link")) {
            item.releasePage =
                QUrl(r.readElementText(QXmlStreamReader::SkipChildElements).trimmed());
        } else if (isPlain(r, u"enclosure")) {
            const QXmlStreamAttributes a = r.attributes();
            // Older feeds carry the versions on the enclosure.
            if (enclosureVersion.isEmpty())
                enclosureVersion = sparkleAttribute(a, QStringLiteral("version"));
            // The two versions are filled separately, each from the first enclosure that has it,
            // even one that readEnclosure then rejects.
            if (enclosureDisplayVersion.isEmpty())
                enclosureDisplayVersion = sparkleAttribute(a, QStringLiteral("shortVersionString"));
            if (auto e = readEnclosure(a))
                item.enclosures.append(*e);
            r.skipCurrentElement();
        } else {
            r.skipCurrentElement();
        }
    }
    // Elements win over enclosure attributes. The order matters: with only "2.1" on an enclosure,
    // version becomes "2.1" first and displayVersion then copies it.
    if (item.version.isEmpty())
        item.version = enclosureVersion;
    if (item.displayVersion.isEmpty())
        item.displayVersion = enclosureDisplayVersion;
    if (item.displayVersion.isEmpty())
        item.displayVersion = item.version;
    // Only a page on the web is offered to be opened.
    if (item.releasePage.scheme() != u"https" && item.releasePage.scheme() != u"http")
        item.releasePage = QUrl();
    if (!isVersion(item.version))
        return std::nullopt;
    return item;
}

} // namespace

std::optional<QList<AppcastItem>> parse(const QByteArray& xml, QString* error)
{
    QXmlStreamReader r(xml);
    QList<AppcastItem> items;
    bool sawRss = false, sawChannel = false;
    if (r.readNextStartElement() && isPlain(r, u"rss")) {
        sawRss = true;
        while (r.readNextStartElement()) {
            if (!isPlain(r, u"channel")) {
                r.skipCurrentElement();
                continue;
            }
            sawChannel = true;
            while (r.readNextStartElement()) {
                if (isPlain(r, u"item")) {
                    // readItem has read to the item's end even when it returns nothing, so the
                    // loop goes on with the next sibling.
                    if (auto item = readItem(r))
                        items.append(*item);
                } else {
                    r.skipCurrentElement();
                }
            }
        }
    }
    // Anything after the document's end, or a document cut short, is an error too.
    while (!r.atEnd() && !r.hasError())
        r.readNext();
    // The XML error comes first, as a malformed document may also lack the rss or channel element,
    // and the syntax error with its line says more.
    QString problem;
    if (r.hasError())
        problem = QStringLiteral("%1 (line %2)").arg(r.errorString()).arg(r.lineNumber());
    else if (!sawRss)
        problem = QStringLiteral("it is not an RSS document");
    else if (!sawChannel)
        problem = QStringLiteral("it has no channel");
    // Items read before the error are dropped with the rest, so a truncated feed never passes for
    // a shorter one.
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return std::nullopt;
    }
    return items;
}

std::optional<FoundUpdate> bestUpdate(const QList<AppcastItem>& items,
                                      const QString& currentVersion, const QString& archiveType)
{
    std::optional<FoundUpdate> best;
    for (const AppcastItem& item : items) {
        if (compareVersions(item.version, currentVersion) <= 0)
            continue;
        // On equal versions the earlier item stays. The feed's order does not matter otherwise.
        if (best && compareVersions(item.version, best->item.version) <= 0)
            continue;
        // The archive is looked up before best changes, so a newer release without it cannot
        // displace an older one that has it: from 1.0, with 1.2 lacking the archive and 1.1
        // carrying it, 1.1 is found.
        FoundUpdate found{item, std::nullopt};
        if (!archiveType.isEmpty()) {
            found.archive = item.enclosure(archiveType);
            if (!found.archive)
                continue;
        }
        best = found;
    }
    return best;
}

} // namespace Appcast

} // namespace tovali
