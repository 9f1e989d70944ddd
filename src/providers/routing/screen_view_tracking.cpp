#include "providers/routing/screen_view_tracking.h"

#include "services/analytics/analytics.h"
#include "utils/json/json.h"

namespace tolvik {

void trackScreenView(const QString& name)
{
    Analytics::instance().capture(QStringLiteral("$screen"), Json{{"$screen_name", name.toStdString()}});
}

} // namespace tolvik
