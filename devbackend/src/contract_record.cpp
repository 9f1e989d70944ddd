#include "contract_record.h"

#include <QFile>
#include <QMap>

namespace tolvik::devbackend {

namespace {

// The path of the value a key sits in: "" for a key of the body, "a.items[]" for "a.items[].b".
QString contractParentPath(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : path.left(dot);
}

bool contractUnderWhole(const QStringList& wholes, const QString& path)
{
    for (const QString& whole : wholes) {
        if (whole.isEmpty() || path == whole || path.startsWith(whole + QLatin1Char('.'))
            || path.startsWith(whole + QStringLiteral("[]")))
            return true;
    }
    return false;
}

} // namespace

QStringList ContractRequest::unreadKeys() const
{
    if (route.isEmpty())
        return {};
    const QSet<QString> read(readKeys.cbegin(), readKeys.cend());
    // The values whose keys the route read through the body: only their keys are judged.
    QSet<QString> judged{QString()};
    for (const QString& key : readKeys)
        judged.insert(contractParentPath(key));
    QStringList unread;
    for (const QString& key : sentKeys) {
        if (!read.contains(key) && judged.contains(contractParentPath(key)) && !contractUnderWhole(readWholes, key))
            unread << key;
    }
    return unread;
}

QString ContractRequest::routeLine() const
{
    return QString::fromLatin1(method) + QLatin1Char(' ') + (route.isEmpty() ? path : route);
}

QStringList ContractRequest::gaps() const
{
    QStringList out;
    const QString line = routeLine();
    if (status >= 500 || (route.isEmpty() && (status == 404 || status == 405)))
        out << line + QLatin1Char(' ') + QString::number(status);
    // A refused request stops reading where it refuses; the refusal itself is the client's to expect.
    if (status < 400)
        for (const QString& key : unreadKeys())
            out << line + QLatin1Char(' ') + key;
    return out;
}

bool ContractRequest::untoldWrite() const
{
    static const QList<QByteArray> writes{"POST", "PUT", "PATCH", "DELETE"};
    return told == 0 && !unchanged && status < 400 && !route.isEmpty() && writes.contains(method);
}

void ContractRecord::clear()
{
    _requests.clear();
    _events.clear();
}

QStringList ContractRecord::summary() const
{
    QMap<int, int> byClass;
    QMap<QString, int> gaps;
    int faults = 0;
    for (const ContractRequest& request : _requests) {
        ++byClass[request.status / 100];
        if (!request.fault.isEmpty())
            ++faults;
        for (const QString& gap : request.gaps())
            ++gaps[gap];
    }
    QStringList lines;
    QStringList counts;
    for (auto it = byClass.cbegin(); it != byClass.cend(); ++it)
        counts << QStringLiteral("%1xx %2").arg(it.key()).arg(it.value());
    lines << QStringLiteral("contract: %1 requests (%2), %3 aborted, %4 events")
                 .arg(_requests.size())
                 .arg(counts.join(QStringLiteral(", ")))
                 .arg(faults)
                 .arg(_events.size());
    for (auto it = gaps.cbegin(); it != gaps.cend(); ++it)
        lines << QStringLiteral("   gap: %1 (x%2)").arg(it.key()).arg(it.value());
    QMap<QString, int> events;
    for (const ContractEvent& event : _events)
        ++events[event.type];
    QStringList told;
    for (auto it = events.cbegin(); it != events.cend(); ++it)
        told << QStringLiteral("%1 x%2").arg(it.key()).arg(it.value());
    if (!told.isEmpty())
        lines << QStringLiteral("   events: ") + told.join(QStringLiteral(", "));
    for (const QString& write : untoldWrites())
        lines << QStringLiteral("   told no one: ") + write;
    return lines;
}

QStringList ContractRecord::untoldWrites() const
{
    QMap<QString, int> untold;
    for (const ContractRequest& request : _requests) {
        if (request.untoldWrite())
            ++untold[request.routeLine()];
    }
    QStringList out;
    for (auto it = untold.cbegin(); it != untold.cend(); ++it)
        out << QStringLiteral("%1 (x%2)").arg(it.key()).arg(it.value());
    return out;
}

ContractAllowList ContractAllowList::read(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1").arg(path);
        return {};
    }
    return parse(QString::fromUtf8(file.readAll()));
}

ContractAllowList ContractAllowList::parse(const QString& text)
{
    ContractAllowList list;
    for (QString line : text.split(QLatin1Char('\n'))) {
        const qsizetype comment = line.indexOf(QLatin1Char('#'));
        const QString reason = comment >= 0 ? line.mid(comment + 1).simplified() : QString();
        if (comment >= 0)
            line.truncate(comment);
        line = line.simplified();
        static const QString ignored = QStringLiteral("IGNORED ");
        static const QString untold = QStringLiteral("UNTOLD ");
        if (line.startsWith(untold)) {
            // A write that tells no one says why, too.
            if (!reason.isEmpty())
                list._untold.insert(line.mid(untold.size()), reason);
            continue;
        }
        if (line.startsWith(ignored)) {
            // A key ignored on purpose says why; without its reason it allows nothing.
            if (!reason.isEmpty())
                list._ignored.insert(line.mid(ignored.size()));
            continue;
        }
        if (line.isEmpty() || list._entries.contains(line))
            continue;
        list._entries.insert(line);
        list._ordered << line;
    }
    return list;
}

} // namespace tolvik::devbackend
