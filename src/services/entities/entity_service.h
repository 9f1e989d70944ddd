#pragma once

#include "models/work/entity.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

// Resolves an entity id of the app's own links to what it is:
// GET "/api/entities/<id>" (outside "/api/v1"), the record under "data".
class EntityService
{
public:
    // Speaks with `tokens`, read at each call (an account's, or a window's at call time).
    explicit EntityService(std::function<std::optional<QString>()> tokens);

    // None when signed out, for an empty id, on any failure or an unreadable answer.
    [[nodiscard]] QCoro::Task<std::optional<EntityRef>> getEntityRef(QString entityId) const;

    // The tasks and documents that may be mentioned in a room, of the given
    // kinds (every kind when empty): GET "/api/entities/mentionable". Throws on
    // any failure (ApiError "No auth token available" when signed out), so a
    // failed load is never taken for an empty list.
    [[nodiscard]] QCoro::Task<QList<Entity>> getMentionableEntities(QString chatRoomId, QList<EntityType> kinds) const;

private:
    std::function<std::optional<QString>()> _tokens;
};

} // namespace tolvik
