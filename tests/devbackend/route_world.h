#pragma once

// The demo seed's ids that a route's path placeholders name, for tests that call every route.
#include "dev_backend.h"
#include "store.h"

#include <QString>
#include <QStringList>

namespace tolvik::test {

struct RouteWorld
{
    QString workspaceId;
    QString roomId;
    QString otherUserId;
    QString taskId;

    static RouteWorld of(devbackend::DevBackend& backend, const devbackend::SeedSummary& seeded)
    {
        RouteWorld world;
        world.workspaceId = seeded.workspaceId;
        world.otherUserId = seeded.secondUserId;
        const auto rooms = backend.store().roomsOfUser(seeded.demoUserId);
        if (!rooms.isEmpty())
            world.roomId = rooms.first().id;
        const auto tasks = backend.store().tasks();
        if (!tasks.isEmpty())
            world.taskId = devbackend::jsonString(tasks.first().row, "id");
        return world;
    }

    // A seeded id for the placeholder where its name says what it names; an unknown id otherwise.
    QString fill(const QString& placeholder) const
    {
        const QString name = placeholder.toLower();
        const auto any = [&name](std::initializer_list<const char*> words) {
            for (const char* word : words)
                if (name.contains(QLatin1String(word)))
                    return true;
            return false;
        };
        if (any({"room", "chat", "conversation"}))
            return roomId;
        if (any({"team", "workspace", "group"}))
            return workspaceId;
        if (any({"user", "actor", "member", "person"}))
            return otherUserId;
        if (any({"task"}))
            return taskId;
        return QStringLiteral("route-world-unknown");
    }

    // Each placeholder read with the segment before it ("/rooms/{id}" names a room).
    QString path(const QString& pattern) const
    {
        QStringList segments = pattern.split(QLatin1Char('/'));
        for (qsizetype i = 0; i < segments.size(); ++i) {
            if (!segments[i].startsWith(QLatin1Char('{')))
                continue;
            const QString name = segments[i].mid(1, segments[i].size() - 2).remove(QLatin1Char('*'));
            segments[i] = fill(name + QLatin1Char(' ') + (i > 0 ? segments[i - 1] : QString()));
        }
        return segments.join(QLatin1Char('/'));
    }
};

} // namespace tolvik::test
