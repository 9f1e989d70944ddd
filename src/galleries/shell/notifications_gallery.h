#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

// The window that takes a reply to a chat banner, with a reply typed.
std::unique_ptr<QWidget> createBannerReplyGallery();

} // namespace tolvik
