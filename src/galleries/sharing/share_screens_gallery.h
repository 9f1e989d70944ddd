#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace tolvik {

// The share screens over a fixture workspace: "compose" (several chats, a
// thread and a person ticked, a caption typed) and "send_to" (three picks).
std::unique_ptr<QWidget> makeShareScreensGallery(const QString& look);

} // namespace tolvik
