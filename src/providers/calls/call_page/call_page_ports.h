#pragma once

#include "providers/calls/call_page/call_page_state.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class AccountSession;
class AudioRecordingService;
class CallMediaClient;
class HttpTransport;
struct CallAgainRequest;
struct CallTraceOptions;
struct CallMeasuredQuality;
struct CallQualityFigures;
struct CallVoiceMessage;
struct CallNotice;
struct CallVoiceRecorder;
enum class CallNoticeClose;

// The media client a call joins over; nullptr when this device has none.
using CallMediaClientSource = std::function<CallMediaClient*()>;

// What joining one call's media needs: credentials (given or asked for), their renewal, the
// client, the camera's start and the backend's note that media is up.
struct CallMediaJoinSteps
{
    std::optional<CallMediaCredentials> given;
    std::function<QCoro::Task<std::optional<CallMediaCredentials>>(QString callId)> credentials;
    std::function<QCoro::Task<std::optional<CallMediaCredentials>>(QString callId)> renew;
    CallMediaClientSource client;
    // Why there is no client (the device lacks what media needs); empty: the plain fallback.
    std::function<QString()> whyNoClient;
    // Makes the engine over the client and keeps the client alive with it; none: an engine over
    // `client` that the caller keeps alive.
    std::function<std::shared_ptr<CallMediaEngine>(QString callId, CallMediaCredentials credentials,
                                                   std::function<QCoro::Task<std::optional<CallMediaCredentials>>()> refresh)>
        makeEngine;
    Scheduler* scheduler = nullptr;
    Clock* clock = nullptr;
    bool publishCamera = false;
    std::function<void(QString callId)> confirmJoined;
};

// Builds the call's media engine and joins: a refusal of the engine carries its own message; no
// credentials, or no client without a reason, read "Couldn't connect to the call. Check your
// connection and try again." Never throws.
[[nodiscard]] QCoro::Task<CallMediaJoinResult> joinCallMedia(CallMediaJoinSteps steps, QString callId);

// What the call pages of a window take from the process: the transport of the call-state reads,
// the ring-back tone and the media client. Each may be empty.
struct CallPageHostPorts
{
    HttpTransport* transport = nullptr;
    std::function<void()> startRingback;
    std::function<void()> stopRingback;
    // The short beep of a knock on the call.
    std::function<void()> playNotificationBeep;
    CallMediaClientSource media; // none: the account's own client
};

// What the window hosting a call page gives it; each may be empty.
struct CallPageWindowPorts
{
    // Ends the window's call surface.
    std::function<void()> closeSurface;
    // Brings the window's minimised call surface back to full screen.
    std::function<void()> restoreSurface;
    // Opens a new outgoing call on the surface ("Call again").
    std::function<void(const CallAgainRequest& request)> startCall;
    // A notice that stays until closed, and how it closed.
    std::function<QCoro::Task<CallNoticeClose>(CallNotice notice)> showNotice;
    // A short bar with a message.
    std::function<void(const QString& message, qint64 durationMs)> snackBar;
    // The window is still up to show notices.
    std::function<bool()> hasWindow;
    // The window's router: the current path, one pop (false: nothing to pop), a navigation.
    std::function<QString()> currentPath;
    std::function<bool()> popRoute;
    std::function<void(const QString& path)> navigate;
    // The window's chat state's room of an id (the call moved into another room).
    std::function<std::optional<ChatRoom>(const QString& roomId)> roomById;
    // Opens the room in the window's chat state.
    std::function<QCoro::Task<void>(QString roomId)> selectRoom;
    // Sends a recorded voice message into the open room; throws when it was not sent. Empty: the
    // outcome view offers no voice message (a recording would have nowhere to go).
    std::function<QCoro::Task<void>(CallVoiceMessage message)> sendVoiceMessage;
    // After a call: the open room's messages again (the call's own message lands there), and
    // the documents and tasks a call's analysis may have changed.
    std::function<QCoro::Task<void>()> refreshRoomMessages;
    std::function<void()> refreshProviders;
};

// The call page's recorder of a voice message over the process's microphone: persistent
// storage, its duration and the file's size. Empty functions without a recorder.
CallVoiceRecorder callVoiceRecorder(AudioRecordingService* recorder);

// Whether the call record names a scheduled meeting (its "meeting" object); a non-empty title
// of it becomes the page's meeting title. No record, or one of the wrong shape: false.
bool scheduledMeetingFrom(CallPageState& page, const std::optional<Json>& record);
// A page part's trace line as the call log takes it: "level", "error_code" and "error_message"
// of `fields` become the line's level, code and message; the other fields stay fields.
CallTraceOptions callPageTraceOptions(const QString& callId, const Json& fields);

// Whether a call-state answer says the call is over ("status" "ended" or an "ended_at") with
// every listed participant gone (each carries "left_at").
bool callOverForEveryone(const Json& state);

// What the check a second after this user left a call reads and asks.
struct CallAfterCallPorts
{
    std::function<QCoro::Task<void>(qint64 ms)> wait;
    // The call's state; none or a throw ends the check.
    std::function<QCoro::Task<std::optional<Json>>(QString callId)> fetchCallState;
    // The page that left is still up (it follows the session and refreshes only then).
    std::function<bool()> pageMounted;
    // The call was recorded when it was left.
    bool recorded = false;
    std::function<bool()> followingSession;
    std::function<void()> followSession;
    // Asks for the session's analysis (never fails); empty: none is asked.
    std::function<QCoro::Task<void>(QString sessionId)> analyse;
    // Refreshes what an analysis may change (documents and tasks).
    std::function<void()> refresh;
};

// A second after leaving: a call over for everyone is sent for its analysis when it was recorded
// (with refreshes now and 0.5, 2 and 5 s later); a call that goes on, or that someone is still in,
// is followed again by the page when it is still up. Every failure ends it quietly.
[[nodiscard]] QCoro::Task<void> checkAfterCall(CallAfterCallPorts ports, QString callId);

// What a call's media measured, as its quality report carries it.
CallQualityFigures callQualityFigures(const CallMeasuredQuality& measured);

// The call page's ports over a signed-in account: its registry, call reads and intents, its
// inbox router's call events and its gateway's reconnects, and what the window gives. The page's end,
// ring and participants parts speak for the account (its intents, teardown coordinator, registry,
// call deltas and signals, hold, and the incoming side's saved call). The session must outlive
// the page (the window ends the call at sign-out).
CallPageDeps accountCallPageDeps(AccountSession& session, const CallPageArgs& args, const CallPageHostPorts& host,
                                 CallPageWindowPorts window);

} // namespace tolvik
