#pragma once

namespace tolvik {

// Switch rows are one toggle node (the switch inside is not announced on its
// own); option rows are buttons with their selected state.
void installSettingsAccessibility();

} // namespace tolvik
