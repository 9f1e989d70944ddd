#pragma once

#include "models/computers/this_computer.h"
#include "models/tasks/records/title_focus.h"
#include "services/calls/media/call_media_maker.h"

#include <QString>

#include <functional>
#include <memory>

class QThreadPool;

namespace tolvik {

class AccountSlots;
class Analytics;
class AudioRecordingService;
class Clock;
class EntryTrace;
class HostChannels;
class HttpTransport;
class IdleWatcher;
class PhotoLibrary;
class Preferences;
class LocalNotificationService;
class MeetingCaptureOutbox;
class Scheduler;
class ScreenRecordingService;
class SecureStore;
class SpeechRecognizer;
class ThemeController;
class WebEditorHosting;

// Where an account session keeps its files. The app keeps today's fixed names (one account at a
// time, so the files and their formats stay as they are); a test gives each session its own folder.
struct SessionFolders
{
    std::function<QString(const QString& userId)> chatDatabaseFile;
    std::function<QString(const QString& userId)> mediaCacheRoot; // holds "chatImageCache"...
    std::function<QString(const QString& userId)> outboxFolder;
    // The application data folder (the desktop tracker's "time-tracker/<uid>" lives in it).
    std::function<QString()> appData;
};

// What lives as long as the process, made once by the composition root and handed down to the
// windows and to every account session. It owns nothing: app_bootstrap (or a test) keeps the
// objects alive for longer than the context and every session made from it.
struct ProcessContext
{
    Clock& clock;
    Scheduler& scheduler;
    Preferences& preferences;
    HttpTransport& transport;
    HostChannels& host;
    SecureStore& secureStore;
    Analytics& analytics;
    QThreadPool& cpu;
    IdleWatcher* idle = nullptr;       // none: presence treats the person as active
    ThemeController* theme = nullptr;  // none outside a window (services, tests below the widgets)
    // The clearers of process-wide per-user stores (per-user keys in the preferences, the app
    // cache database, the share queue...). An account session's own clearers are its teardown.
    AccountSlots& slots;
    SessionFolders folders;
    // How taps, pushes and links entered the app. One per process: a tap is traced before anyone
    // signs in, and each account's chat holder binds it to that account and clears it at sign-out.
    // Required wherever a window's chat holder is made.
    EntryTrace* entries = nullptr;
    // The one item whose title takes the focus when its page opens (copies of the context share it).
    PendingTitleFocus titleFocus;
    // The computers known to be this machine (copies of the context share them).
    ThisComputer thisComputer;
    // The document editor's web engine, opened on first use; none: editors show their fallbacks.
    WebEditorHosting* webEditors = nullptr;
    // The computer's photo library (the Pictures folder); none: the Library's photos say they
    // cannot be read.
    PhotoLibrary* photos = nullptr;
    // The media client of the accounts' calls (the GStreamer one in the product); unset: calls
    // say their audio and video are unavailable here.
    CallMediaClientMaker makeCallMediaClient;
    // The device microphone's recorder (voice notes, dictation, a call's voice message); none:
    // every recording fails as it would without a microphone.
    AudioRecordingService* recorder = nullptr;
    // The on-device speech recogniser of live dictation (GStreamer's in the product, one for the
    // process, made on first call); unset: live dictation cannot start and owners record instead.
    std::function<std::shared_ptr<SpeechRecognizer>(Scheduler& scheduler)> makeSpeechRecognizer;
    // This device's meeting recordings waiting for the backend, shared by every account (each sends
    // only its own); none: recordings are not queued.
    MeetingCaptureOutbox* captureOutbox = nullptr;
    // This device's banners; none: notices are not shown.
    LocalNotificationService* banners = nullptr;
    // The screen recorder over this process's host channels; none: recording is not offered.
    ScreenRecordingService* screenRecorder = nullptr;

    // Today's file names in the user's data and cache folders.
    static SessionFolders defaultFolders();
};

} // namespace tolvik
