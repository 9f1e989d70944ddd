#pragma once

#include "core/media/recordable_display.h"
#include "platform/linux/meeting_host/meeting_recorder.h"
#include "services/calls/media/call_media_maker.h"

#include <functional>
#include <memory>

namespace tolvik {

class HostChannels;
class Scheduler;
class SpeechRecognizer;

// What the media module (the GStreamer-backed calls, dictation, meeting recordings and screen
// capture, a library of its own next to the program) hands the program once it is opened. Its
// code resolves everything else it uses from the program, so there is one copy of each.
struct MediaModuleParts
{
    CallMediaClientMaker callMedia;
    std::function<std::shared_ptr<SpeechRecognizer>(Scheduler& scheduler)> speech;
    // `soundServer` says whether a sound server answers now.
    std::function<std::unique_ptr<MeetingRecorder>(std::function<bool()> soundServer)> meetingRecorder;
    // The screen recorder and capture engine hosts, on a desktop with a screen.
    std::function<void(HostChannels& channels, RecordableDisplayChooser chooser)> installCaptureHosts;
};

// Raised whenever the parts change shape, so a stale module is refused rather than misread.
inline constexpr int kMediaModuleVersion = 2;
inline constexpr const char* kMediaModuleFile = "libtolvik_media.so";
inline constexpr const char* kMediaModuleEntry = "tolvik_media_module_parts";
// The module's one entry: fills `parts` when it speaks `version`.
using MediaModuleEntry = bool (*)(int version, MediaModuleParts* parts);

} // namespace tolvik
