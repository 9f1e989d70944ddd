#include "app_bootstrap/shared_content_intake.h"

namespace tolvik {

QStringList checkForSharedContentFromAppGroup()
{
    return {};
}

} // namespace tolvik
