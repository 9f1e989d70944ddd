#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

// The transcript's small rows with fixture data: notice pills, a formatted
// notice, call-moved lines, detail lines, a snippet row, the aside marker and
// a card frame.
std::unique_ptr<QWidget> createChatRoomRowsGallery();

} // namespace tolvik
