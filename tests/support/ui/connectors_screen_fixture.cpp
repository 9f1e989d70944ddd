#include "support/ui/connectors_screen_fixture.h"

namespace tolvik::test {

ScreenOAuth::~ScreenOAuth() = default;
ScreenTools::~ScreenTools() = default;

} // namespace tolvik::test
