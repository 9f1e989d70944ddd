#pragma once

#include "models/connectors/tool_choice.h"

#include <QString>
#include <QStringList>

namespace tolvik {

// What moving a set of connector tools to one choice writes: the tools whose
// default already is the target lose their override, the others get one.
struct ToolPermissionWrites
{
    ToolChoice target = ToolChoice::Ask;
    QStringList changedTools;
    QStringList resetToDefault;
    QStringList overrideToTarget;
};

} // namespace tolvik
