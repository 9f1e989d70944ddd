#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

// The speaker pill in its four tones, long and busy.
std::unique_ptr<QWidget> createSpeakerPillsGallery();
// A live transcript with voiced, renamed and plain lines; `live` false: the recording ended.
std::unique_ptr<QWidget> createLiveTranscriptGallery(bool live);

} // namespace tolvik
