#include "app_bootstrap/startup/shared_content_intake.h"

namespace tolvik {

QStringList checkForSharedContentFromAppGroup()
{
    return {};
}

} // namespace tolvik
