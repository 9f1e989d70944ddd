#include "core/layout/main_columns.h"

namespace tolvik {

bool featureHasSecondarySidebar(const QString& feature)
{
    return feature != QLatin1String("more_apps") && feature != QLatin1String("dashboard")
        && feature != QLatin1String("tasks") && feature != QLatin1String("community");
}

double effectiveSidebarWidth(const MainColumnsInput& in)
{
    return featureHasSecondarySidebar(in.activeFeature) && in.sidebarVisible ? in.sidebarWidth : 0;
}

bool assistantOpensAsPage(const MainColumnsInput& in)
{
    return in.windowWidth - kRailStripWidth - effectiveSidebarWidth(in) - in.sidePanelWidth < kContentMinWidth;
}

bool isContentNarrow(const MainColumnsInput& in)
{
    if (in.activeFeature == QLatin1String("chats"))
        return false;
    return assistantOpensAsPage(in);
}

bool chatRailOnScreen(const MainColumnsInput& in)
{
    if (in.activeFeature == QLatin1String("chats") || isContentNarrow(in))
        return false;
    return in.railSummoned;
}

} // namespace tolvik
