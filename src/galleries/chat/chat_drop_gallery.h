#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

// A room pane with files dragged over it: the drop veil over a transcript
// and its composer notice.
std::unique_ptr<QWidget> createChatDropGallery();

} // namespace tolvik
