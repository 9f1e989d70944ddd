#pragma once

#include <memory>

namespace tolvik {

class AudioRecorderBackend;

// The Qt Multimedia microphone recorder; none in a build without Qt Multimedia.
// A start fails (false) where no sound server runs or no input device is there.
std::unique_ptr<AudioRecorderBackend> makeQtAudioRecorder();

// Installs the Qt Multimedia microphone recorder as the recording service's
// platform recorder (once; a build without Qt Multimedia leaves none, so
// every start fails honestly).
void installQtAudioRecorder();

} // namespace tolvik
