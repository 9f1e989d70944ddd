#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

// The first-run page with a chat under way and no backend, for screenshots:
// side by side, or stacked as at 800 px and below.
std::unique_ptr<QWidget> makeOnboardingScreenPreview(bool stacked);

} // namespace tolvik
