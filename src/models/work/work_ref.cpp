#include "models/work/work_ref.h"

#include <array>

namespace tolvik {
namespace {

constexpr std::array<const char*, 7> kWorkRefKindWireNames = {"task", "document", "message", "room",
                                                               "actor", "contact", "link"};

} // namespace

QString workRefKindWireName(WorkRefKind kind)
{
    return QString::fromLatin1(kWorkRefKindWireNames[static_cast<std::size_t>(kind)]);
}

std::optional<WorkRefKind> workRefKindFromWire(const QString& wire)
{
    for (std::size_t i = 0; i < kWorkRefKindWireNames.size(); ++i)
        if (wire == QLatin1String(kWorkRefKindWireNames[i]))
            return static_cast<WorkRefKind>(i);
    return std::nullopt;
}

QString WorkRef::name() const
{
    if (!title.isEmpty())
        return title;
    switch (kind) {
    case WorkRefKind::link:
        return url.isEmpty() ? QStringLiteral("a link") : url;
    case WorkRefKind::contact:
        return email.isEmpty() ? QStringLiteral("someone outside") : email;
    case WorkRefKind::message:
        return QStringLiteral("a message");
    case WorkRefKind::actor:
        return QStringLiteral("someone");
    default:
        return QStringLiteral("Untitled");
    }
}

std::optional<TaskStatus> WorkRef::taskStatus() const
{
    if (kind != WorkRefKind::task)
        return std::nullopt;
    return taskStatusFromWire(status);
}

} // namespace tolvik
