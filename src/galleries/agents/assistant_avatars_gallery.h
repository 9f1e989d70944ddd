#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

// Agent avatars at the sizes callers use: the general assistant, agents with
// their own colours, and empty photo addresses.
std::unique_ptr<QWidget> makeAssistantAvatarsGallery();

} // namespace tolvik
