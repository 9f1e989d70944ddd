#include "models/goals/goal_enums.h"

#include "utils/json/json.h"

namespace tolvik {

int goalWireIndex(const Json& value, const std::string_view* forms, std::size_t count)
{
    if (!value.is_string())
        return -1;
    const std::string& text = value.get_ref<const std::string&>();
    for (std::size_t i = 0; i < count; ++i) {
        if (forms[i] == text)
            return int(i);
    }
    return -1;
}

QString goalHorizonLabel(GoalHorizon horizon)
{
    switch (horizon) {
    case GoalHorizon::quarter: return QStringLiteral("Quarter");
    case GoalHorizon::month: return QStringLiteral("Month");
    case GoalHorizon::week: return QStringLiteral("Week");
    }
    return {};
}

} // namespace tolvik
