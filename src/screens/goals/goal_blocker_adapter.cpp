#include "screens/goals/goal_blocker_adapter.h"

#include "widgets/common/snack_bar_host.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace tolvik::goal_blockers {

QList<WorkRef> waitsOn(const Blocker& blocker)
{
    QList<WorkRef> out;
    for (const WorkRef& ref : WorkRef::listFrom(blocker.refs))
        if (ref.rel != WorkRefRel::clearedBy)
            out.append(ref);
    return out;
}

std::optional<WorkRef> waitedOnRef(const Blocker& blocker)
{
    const QList<WorkRef> refs = waitsOn(blocker);
    if (refs.isEmpty())
        return std::nullopt;
    for (const WorkRef& ref : refs)
        if (ref.kind == WorkRefKind::task)
            return ref;
    if (blocker.waitsOnTask)
        return std::nullopt;
    for (const WorkRefKind kind : {WorkRefKind::actor, WorkRefKind::contact})
        for (const WorkRef& ref : refs)
            if (ref.kind == kind)
                return ref;
    return refs.first();
}

BlockerParts blockerParts(const Blocker& blocker)
{
    const std::optional<WorkRef> waited = waitedOnRef(blocker);
    if (waited && waited->kind == WorkRefKind::task
        && waited->title.trimmed().compare(blocker.reason.trimmed(), Qt::CaseInsensitive) == 0)
        return BlockerParts{QString(), waited->title, false};
    BlockerParts parts;
    parts.lead = blocker.reason;
    if (waited)
        parts.name = waited->name();
    else if (blocker.waitsOnTask)
        parts.name = QStringLiteral("a task you can't open");
    return parts;
}

BlockerAction blockerAction(const Blocker& blocker, bool mayEdit)
{
    const std::optional<WorkRef> waited = waitedOnRef(blocker);
    if (!waited) {
        if (blocker.waitsOnTask)
            return {BlockerActionKind::remindOwner, QStringLiteral("Remind me")};
        return mayEdit ? BlockerAction{BlockerActionKind::makeTask, QStringLiteral("Make it a task")}
                       : BlockerAction{BlockerActionKind::openBlocked, QStringLiteral("Open")};
    }
    switch (waited->kind) {
    case WorkRefKind::task: return {BlockerActionKind::openTask, QStringLiteral("Open")};
    case WorkRefKind::actor: {
        const QStringList words = waited->title.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        return {BlockerActionKind::remindPerson,
                QStringLiteral("Remind ") + (words.isEmpty() ? QStringLiteral("them") : words.first())};
    }
    case WorkRefKind::contact: return {BlockerActionKind::remindOwner, QStringLiteral("Remind me")};
    case WorkRefKind::link: return {BlockerActionKind::openLink, QStringLiteral("Open")};
    case WorkRefKind::document:
    case WorkRefKind::message:
    case WorkRefKind::room: return {BlockerActionKind::openRef, QStringLiteral("Open")};
    }
    return {BlockerActionKind::openBlocked, QStringLiteral("Open")};
}

QString remindPrompt(const Blocker& blocker)
{
    const QString title = blocker.taskTitle.value_or(QString());
    const QString task = title.isEmpty() ? QStringLiteral("this task") : QLatin1Char('"') + title + QLatin1Char('"');
    const BlockerParts parts = blockerParts(blocker);
    QString summary = parts.lead;
    if (summary.isEmpty() && parts.name)
        summary = parts.prefixed ? QStringLiteral("waiting on ") + *parts.name : *parts.name;
    if (summary.isEmpty())
        summary = QStringLiteral("Blocked");
    const std::optional<WorkRef> waited = waitedOnRef(blocker);
    if (waited && waited->kind == WorkRefKind::actor && !waited->title.isEmpty())
        return QStringLiteral("Remind ") + waited->title + QStringLiteral(" that ") + task + QStringLiteral(" is blocked: ")
               + summary;
    if (waited && waited->kind == WorkRefKind::contact)
        return QStringLiteral("Remind me to chase ") + waited->name() + QStringLiteral(" about ") + task
               + QStringLiteral(": ") + summary;
    return QStringLiteral("Remind me that ") + task + QStringLiteral(" is blocked: ") + summary;
}

MakeTask makeTaskFor(StateContainer&, QWidget* context)
{
    // No blocker service is reachable from here yet: the write is refused in the words the
    // shared writes use for an unreachable server, and nothing changes.
    QPointer<QWidget> guard(context);
    return [guard](Blocker) -> QCoro::Task<std::optional<QString>> {
        if (SnackBarHost* snacks = guard ? SnackBarHost::forWidget(guard) : nullptr)
            snacks->show(SnackBarRequest{.text = QStringLiteral("Couldn't make it a task: Couldn't reach the server.")});
        co_return std::nullopt;
    };
}

} // namespace tolvik::goal_blockers
