#pragma once

#include "providers/state/window_owners.h"
#include "platform/linux/meeting_host/meeting_recorder.h"
#include "services/calls/media/call_media_maker.h"

#include <functional>

#include <memory>

namespace tolvik {

class HostedAuthClient;
class SessionHost;
class SessionScheduledMeetings;
struct ProcessContext;
struct SessionBorrowed;
struct SessionCredentials;
struct SignInServices;
class WebEditorHosting;
class AudioRecorderBackend;
class AudioRecordingService;
class ScreenRecordingService;
class MeetingCaptureOutbox;
class AccountMeetingCapturePort;
class MeetingNoticesHost;
class MeetingHost;
class MeetingPillHost;

// Makes the platform's microphone recorder; unset or answering none: recordings fail honestly.
using MicrophoneMaker = std::function<std::unique_ptr<AudioRecorderBackend>()>;

// The composition root's owners: the process context over the process's objects and the host
// of the signed-in account's session, handed to each window's root container. Made once by the
// Application after the process's services are installed (the context keeps references, so what
// it names must be the objects the process keeps using).
class ProcessWiring
{
public:
    explicit ProcessWiring(CallMediaClientMaker callMedia = {}, MicrophoneMaker microphone = {},
                           MeetingHostNativesMaker meetingNatives = {});
    ~ProcessWiring();
    ProcessWiring(const ProcessWiring&) = delete;
    ProcessWiring& operator=(const ProcessWiring&) = delete;

    ProcessContext& context() { return *_context; }
    SessionHost& sessions() { return *_sessions; }
    WindowOwners windowOwners();

private:
    std::unique_ptr<ProcessContext> _context;
    std::unique_ptr<SessionHost> _sessions;
    std::unique_ptr<SessionScheduledMeetings> _meetings;
    std::unique_ptr<WebEditorHosting> _webEditors;
    std::unique_ptr<AudioRecordingService> _recorder;
    std::unique_ptr<ScreenRecordingService> _screenRecorder;
    std::unique_ptr<MeetingCaptureOutbox> _captureOutbox;
    std::unique_ptr<AccountMeetingCapturePort> _capturePort;
    std::unique_ptr<MeetingNoticesHost> _noticesHost;
    std::unique_ptr<MeetingHost> _meetingHost;
    std::unique_ptr<MeetingPillHost> _meetingPill;
};

// A bound user's credentials over the process's hosted sign-in client.
SessionCredentials appSessionCredentials(const QString& userId);

// The app's sign-in machinery around the hosted client its start-up made: the windows' sign-in
// state reads the keychain storage, the saved user and the client from it, and a bound user's
// session speaks with that client's tokens.
SignInServices appSignInServices(HostedAuthClient& client);

} // namespace tolvik
