#include "tool_overrides.h"

#include "store.h"

#include <nlohmann/json.hpp>

namespace tolvik::devbackend {

QString toolOverridesKey(const QString& userId)
{
    return QStringLiteral("tool_overrides:") + userId;
}

Json toolOverridesOf(Store& store, const QString& userId)
{
    Json overrides = store.metaJson(toolOverridesKey(userId), Json::object());
    return overrides.is_object() ? overrides : Json::object();
}

} // namespace tolvik::devbackend
