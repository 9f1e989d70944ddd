#pragma once

#include <QStringList>

namespace tolvik {

// Content a share extension left for the app. No such extension exists on
// this platform: always empty.
QStringList checkForSharedContentFromAppGroup();

} // namespace tolvik
