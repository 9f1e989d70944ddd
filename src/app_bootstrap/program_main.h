#pragma once

#include "platform/linux/meeting_host/meeting_recorder.h"
#include "services/calls/media/call_media_maker.h"

#include <functional>
#include <memory>

namespace tolvik {

class HostChannels;
class Scheduler;
class ScreenRegistry;
class SpeechRecognizer;

// Screens a program adds to the registry for --screenshot and --list-screens (the galleries).
using ExtraScreens = std::function<void(ScreenRegistry& registry)>;

// The whole program: arguments, the application, a second start handing its links over.
int runProgram(int argc, char** argv, const ExtraScreens& extraScreens);
// The same, with the media client the program's calls run over.
int runProgram(int argc, char** argv, const ExtraScreens& extraScreens, CallMediaClientMaker callMedia);
// The same, with live dictation's speech recogniser too.
using SpeechRecognizerMaker = std::function<std::shared_ptr<SpeechRecognizer>(Scheduler& scheduler)>;
int runProgram(int argc, char** argv, const ExtraScreens& extraScreens, CallMediaClientMaker callMedia,
               SpeechRecognizerMaker speech);
// The same, with the meeting host's recorder of calls and hosts of the program's own installed on
// the process channels once the application exists (the screen recorder over GStreamer).
using HostInstaller = std::function<void(HostChannels& channels)>;
int runProgram(int argc, char** argv, const ExtraScreens& extraScreens, CallMediaClientMaker callMedia,
               SpeechRecognizerMaker speech, MeetingHostNativesMaker meetingNatives, HostInstaller installHosts);

} // namespace tolvik
