#include "models/stages/blocker_action.h"

#include <QRegularExpression>

namespace tolvik {
namespace {

bool blockerSameText(const QString& a, const QString& b)
{
    return a.trimmed().toLower() == b.trimmed().toLower();
}

std::optional<WorkRef> firstRefOfKind(const QList<WorkRef>& refs, WorkRefKind kind)
{
    for (const WorkRef& ref : refs)
        if (ref.kind == kind)
            return ref;
    return std::nullopt;
}

std::optional<QString> blockerFirstName(const QString& title)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    const QStringList words = title.trimmed().split(spaces);
    if (words.isEmpty() || words.first().isEmpty())
        return std::nullopt;
    return words.first();
}

} // namespace

QString blockerActionKindText(BlockerActionKind kind)
{
    switch (kind) {
    case BlockerActionKind::openTask:
        return QStringLiteral("BlockerActionKind.openTask");
    case BlockerActionKind::openRef:
        return QStringLiteral("BlockerActionKind.openRef");
    case BlockerActionKind::openLink:
        return QStringLiteral("BlockerActionKind.openLink");
    case BlockerActionKind::remindPerson:
        return QStringLiteral("BlockerActionKind.remindPerson");
    case BlockerActionKind::remindOwner:
        return QStringLiteral("BlockerActionKind.remindOwner");
    case BlockerActionKind::makeTask:
        return QStringLiteral("BlockerActionKind.makeTask");
    case BlockerActionKind::openBlocked:
        return QStringLiteral("BlockerActionKind.openBlocked");
    }
    return {};
}

std::optional<WorkRef> waitedOnRef(const Blocker& blocker)
{
    const QList<WorkRef> refs = blocker.waitsOn();
    if (std::optional<WorkRef> task = firstRefOfKind(refs, WorkRefKind::task))
        return task;
    // The task it waits on is hidden from this reader: nothing else stands in for it.
    if (blocker.waitsOnTask)
        return std::nullopt;
    if (std::optional<WorkRef> person = firstRefOfKind(refs, WorkRefKind::actor))
        return person;
    if (std::optional<WorkRef> contact = firstRefOfKind(refs, WorkRefKind::contact))
        return contact;
    if (refs.isEmpty())
        return std::nullopt;
    return refs.first();
}

BlockerParts blockerParts(const Blocker& blocker)
{
    const std::optional<WorkRef> ref = waitedOnRef(blocker);
    if (ref && ref->kind == WorkRefKind::task && !ref->title.isEmpty() && blockerSameText(ref->title, blocker.reason))
        return BlockerParts{QString(), ref->title, false};
    BlockerParts parts;
    parts.lead = blocker.reason;
    if (ref)
        parts.name = ref->name();
    else if (blocker.waitsOnTask)
        parts.name = QStringLiteral("a task you can't open");
    return parts;
}

QString blockerSummary(const Blocker& blocker)
{
    const BlockerParts parts = blockerParts(blocker);
    if (!parts.lead.isEmpty())
        return parts.lead;
    if (!parts.name)
        return QStringLiteral("Blocked");
    return parts.prefixed ? QStringLiteral("waiting on ") + *parts.name : *parts.name;
}

BlockerAction blockerAction(const Blocker& blocker, bool mayEdit)
{
    const std::optional<WorkRef> ref = waitedOnRef(blocker);
    if (!ref) {
        if (blocker.waitsOnTask)
            return {BlockerActionKind::remindOwner, QStringLiteral("Remind me")};
        if (mayEdit)
            return {BlockerActionKind::makeTask, QStringLiteral("Make it a task")};
        return {BlockerActionKind::openBlocked, QStringLiteral("Open")};
    }
    switch (ref->kind) {
    case WorkRefKind::task:
        return {BlockerActionKind::openTask, QStringLiteral("Open")};
    case WorkRefKind::actor:
        return {BlockerActionKind::remindPerson,
                QStringLiteral("Remind ") + blockerFirstName(ref->title).value_or(QStringLiteral("them"))};
    case WorkRefKind::link:
        return {BlockerActionKind::openLink, QStringLiteral("Open")};
    case WorkRefKind::document:
    case WorkRefKind::message:
    case WorkRefKind::room:
        return {BlockerActionKind::openRef, QStringLiteral("Open")};
    case WorkRefKind::contact:
        return {BlockerActionKind::remindOwner, QStringLiteral("Remind me")};
    }
    return {BlockerActionKind::openBlocked, QStringLiteral("Open")};
}

QString remindPrompt(const Blocker& blocker)
{
    const QString subject = blocker.taskTitle ? QStringLiteral("\"") + *blocker.taskTitle + QStringLiteral("\"")
                                              : QStringLiteral("this task");
    const QString summary = blockerSummary(blocker);
    const std::optional<WorkRef> ref = waitedOnRef(blocker);
    if (ref && ref->kind == WorkRefKind::actor && !ref->title.isEmpty())
        return QStringLiteral("Remind ") + ref->title + QStringLiteral(" that ") + subject
               + QStringLiteral(" is blocked: ") + summary;
    if (ref && ref->kind == WorkRefKind::contact)
        return QStringLiteral("Remind me to chase ") + ref->name() + QStringLiteral(" about ") + subject
               + QStringLiteral(": ") + summary;
    return QStringLiteral("Remind me that ") + subject + QStringLiteral(" is blocked: ") + summary;
}

} // namespace tolvik
