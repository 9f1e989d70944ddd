#pragma once

namespace tolvik {

// Whether a tap opens in place (Ctrl or Meta held): then a reference goes to
// its location instead of beside the content.
bool opensInPlace();

} // namespace tolvik
