#pragma once

#include "models/work/entity.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>

namespace tolvik {

// Resolves an entity id of the app's own links to what it is:
// GET "/api/entities/<id>" (outside "/api/v1"), the record under "data".
class EntityService
{
public:
    static EntityService& instance();

    // None when signed out, for an empty id, on any failure or an unreadable answer.
    [[nodiscard]] QCoro::Task<std::optional<EntityRef>> getEntityRef(QString entityId) const;
};

} // namespace tolvik
