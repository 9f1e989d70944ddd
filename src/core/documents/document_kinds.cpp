#include "core/documents/document_kinds.h"

#include <array>

namespace tolvik {

namespace {

struct DocumentKindRow
{
    const char* kind;
    const char* label;
    Lifecycle lifecycle;
};

constexpr std::array<DocumentKindRow, 7> kDocumentKindTable{{
    {"collection", "Collection", Lifecycle::evergreen},
    {"process", "Process", Lifecycle::evergreen},
    {"decision", "Decision", Lifecycle::evergreen},
    {"meeting", "Meeting notes", Lifecycle::working},
    {"transcript", "Transcript", Lifecycle::source},
    {"recording", "Recording", Lifecycle::source},
    {"import", "Import", Lifecycle::source},
}};

const DocumentKindRow* documentKindRow(const std::optional<QString>& kind)
{
    if (!kind)
        return nullptr;
    for (const DocumentKindRow& row : kDocumentKindTable) {
        if (*kind == QLatin1String(row.kind))
            return &row;
    }
    return nullptr;
}

QString documentKindsJoinedNames(const QStringList& names)
{
    if (names.size() < 2)
        return names.value(0);
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
}

} // namespace

QString lifecycleName(Lifecycle lifecycle)
{
    switch (lifecycle) {
    case Lifecycle::working:
        return QStringLiteral("working");
    case Lifecycle::source:
        return QStringLiteral("source");
    case Lifecycle::evergreen:
        break;
    }
    return QStringLiteral("evergreen");
}

std::optional<Lifecycle> lifecycleFromName(const QString& name)
{
    for (Lifecycle lifecycle : {Lifecycle::evergreen, Lifecycle::working, Lifecycle::source}) {
        if (name == lifecycleName(lifecycle))
            return lifecycle;
    }
    return std::nullopt;
}

QString documentAccessLevelWire(DocumentAccessLevel level)
{
    switch (level) {
    case DocumentAccessLevel::public_:
        return QStringLiteral("public");
    case DocumentAccessLevel::workspace:
        return QStringLiteral("workspace");
    case DocumentAccessLevel::groups:
        return QStringLiteral("groups");
    case DocumentAccessLevel::people:
        return QStringLiteral("people");
    case DocumentAccessLevel::private_:
        break;
    }
    return QStringLiteral("private");
}

std::optional<DocumentAccessLevel> documentAccessLevelTryParse(const QString& wire)
{
    for (DocumentAccessLevel level : {DocumentAccessLevel::public_, DocumentAccessLevel::workspace,
                                      DocumentAccessLevel::groups, DocumentAccessLevel::people,
                                      DocumentAccessLevel::private_}) {
        if (wire == documentAccessLevelWire(level))
            return level;
    }
    return std::nullopt;
}

const QStringList& DocumentKinds::kinds()
{
    static const QStringList kinds = [] {
        QStringList list;
        for (const DocumentKindRow& row : kDocumentKindTable)
            list.append(QString::fromLatin1(row.kind));
        return list;
    }();
    return kinds;
}

const QStringList& DocumentKinds::roles()
{
    static const QStringList roles{QStringLiteral("function"), QStringLiteral("processes"), QStringLiteral("meetings"),
                                   QStringLiteral("decisions"), QStringLiteral("records"),
                                   QStringLiteral("meeting_series"), QStringLiteral("system")};
    return roles;
}

bool DocumentKinds::isKind(const std::optional<QString>& kind)
{
    return documentKindRow(kind) != nullptr;
}

bool DocumentKinds::isRole(const std::optional<QString>& role)
{
    return role && roles().contains(*role);
}

QString DocumentKinds::kindLabel(const std::optional<QString>& kind)
{
    const DocumentKindRow* row = documentKindRow(kind);
    return row ? QString::fromLatin1(row->label) : QStringLiteral("Page");
}

Lifecycle DocumentKinds::lifecycleOf(const std::optional<QString>& kind, const std::optional<QString>& stored)
{
    const DocumentKindRow* row = documentKindRow(kind);
    const Lifecycle ofKind = row ? row->lifecycle : Lifecycle::evergreen;
    if (ofKind == Lifecycle::source)
        return Lifecycle::source;
    if (stored == QLatin1String("evergreen"))
        return Lifecycle::evergreen;
    if (stored == QLatin1String("working"))
        return Lifecycle::working;
    return ofKind;
}

std::optional<QString> DocumentKinds::badge(const std::optional<QString>& kind, const std::optional<QString>& label)
{
    if (label && !label->isEmpty())
        return label;
    if (kind && *kind != QLatin1String("collection") && isKind(kind))
        return kindLabel(kind);
    return std::nullopt;
}

std::optional<QString> DocumentKinds::cleanLabel(const std::optional<QString>& label)
{
    const QString cleaned = label.value_or(QString()).simplified();
    return cleaned.isEmpty() ? std::nullopt : std::optional<QString>(cleaned);
}

QString describeAccessLevel(DocumentAccessLevel level, const QStringList& groupNames)
{
    QString who;
    switch (level) {
    case DocumentAccessLevel::public_:
        who = QStringLiteral("Anyone with the link");
        break;
    case DocumentAccessLevel::workspace:
        who = QStringLiteral("Everyone in the workspace");
        break;
    case DocumentAccessLevel::groups:
        who = groupNames.isEmpty() ? QStringLiteral("Only some groups")
                                   : QStringLiteral("Only ") + documentKindsJoinedNames(groupNames);
        break;
    case DocumentAccessLevel::people:
        who = QStringLiteral("Only the people it is shared with");
        break;
    case DocumentAccessLevel::private_:
        who = QStringLiteral("Only its owner");
        break;
    }
    return who + QStringLiteral(" can read this");
}

QStringList groupsShown(const QStringList& groupNames, int hiddenCount)
{
    if (hiddenCount < 1)
        return groupNames;
    QStringList shown = groupNames;
    shown.append(QStringLiteral("+%1 %2").arg(hiddenCount).arg(hiddenCount == 1 ? QStringLiteral("group")
                                                                                   : QStringLiteral("groups")));
    return shown;
}

QString moreReadersSentence(int count, const QString& title, const QString& place)
{
    const QString who = count > 1    ? QStringLiteral("%1 more people").arg(count)
                        : count == 1 ? QStringLiteral("1 more person")
                                     : QStringLiteral("More people");
    return who + QStringLiteral(" will be able to read '") + (title.isEmpty() ? QStringLiteral("Untitled") : title)
           + QStringLiteral("' ") + place + QLatin1Char('.');
}

QString documentHeaderTitle(const QString& title)
{
    return title.trimmed().isEmpty() ? QStringLiteral("Untitled") : title;
}

} // namespace tolvik
