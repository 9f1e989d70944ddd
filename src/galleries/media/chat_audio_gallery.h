#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

// Voice message players with fixture data: idle, moved to 40 %, transcribing,
// uploading, a failed transcription and a retrying upload, in own and other
// bubbles.
std::unique_ptr<QWidget> createChatAudioGallery();

} // namespace tolvik
