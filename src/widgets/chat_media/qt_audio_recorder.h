#pragma once

#include <memory>

namespace tolvik {

class AudioRecorderBackend;

// The Qt Multimedia microphone recorder; none in a build without Qt Multimedia.
// A start fails (false) where no sound server runs or no input device is there.
std::unique_ptr<AudioRecorderBackend> makeQtAudioRecorder();

} // namespace tolvik
