#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

// A chat link to a room this device never saw, opened offline.
std::unique_ptr<QWidget> createChatLinkOfflineGallery();
// The chat rail showing the secondary document beside another feature.
std::unique_ptr<QWidget> createChatRailGallery();

} // namespace tolvik
