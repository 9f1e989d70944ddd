#pragma once

namespace tolvik {

// Installs the Qt Multimedia microphone recorder as the recording service's
// platform recorder (once; a build without Qt Multimedia leaves none, so
// every start fails honestly).
void installQtAudioRecorder();

} // namespace tolvik
