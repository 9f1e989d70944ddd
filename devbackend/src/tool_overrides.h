#pragma once

#include "json_util.h"

#include <QString>

namespace tolvik::devbackend {

class Store;

// A user's approval overrides by tool name ("auto" or "approval_required"),
// kept in the meta row "tool_overrides:<uid>" so the connectors' tool lists
// answer the choices the approval settings stored.
QString toolOverridesKey(const QString& userId);
Json toolOverridesOf(Store& store, const QString& userId);

} // namespace tolvik::devbackend
