// The tour's kit: the watched transport, the context a step reads, and the helpers a
// step or a journey walks the real app with (waits, finds, captures, opens).
#pragma once

#include "contract_record.h"
#include "platform/secure_store.h"
#include "services/http/http_transport.h"

#include <qcoro/qcorotask.h>

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPixmap>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <sys/types.h>

class QLineEdit;
class QWidget;
class QWindow;

namespace tolvik {
class AccountSession;
class Application;
class TolvikApp;
class MessageBubble;
class SnackBar;
namespace devbackend {
class DevBackend;
}
} // namespace tolvik

inline constexpr int kTourStartCapMs = 30000;   // splash, critical start, the sign-in screen
inline constexpr int kTourSignInCapMs = 30000;  // the sign-in request and the leave for the sync
inline constexpr int kTourSyncCapMs = 60000;    // the post-login sync until the shell
inline constexpr int kTourQuietMs = 400;        // no request in flight for this long = settled
inline constexpr int kTourMotionMs = 800;       // eased transitions (rail, panels) end within this
inline constexpr int kTourIdleSettleMs = 5000;  // the idle probe: after the landing page settled
inline constexpr int kTourIdleWindowMs = 10000; // the idle probe: the span counted
// A state a step waits for (a widget shown, a panel gone, focus taken, a row listed): the wait ends
// when it holds; the cap is only the last guard, well past its usual time on a loaded two-core machine.
inline constexpr int kTourShowCapMs = 20000;

void tourPrint(const QString& line);
void tourPrintError(const QString& line);

// Everything the app logs goes to the log file; warnings and worse are also kept
// for the step in progress. Messages come from worker threads too.
struct TourLogState
{
    QMutex mutex;
    std::unique_ptr<QFile> file;
    QStringList warnings;
    QElapsedTimer clock;
};

TourLogState& tourLog();
void tourMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);
// A line of the tour's own in the log, beside the app's messages.
void tourLogLine(const QString& text);
QStringList tourTakeWarnings();

// The stand-in is away on purpose: requests that cannot connect while it is, and what the app
// logs of them, are not faults. A request that was out during a spell (sent in it, or still out when
// it began) may fail after the stand-in is back and after the step that saw the spell was judged:
// its failure is the spell's all the same. One sent and ended while the stand-in is up is judged.
struct TourAwayFlag
{
    bool now = false;
    bool sinceJudged = false;
    // How many spells have begun: the transport stamps each request with it.
    int spells = 0;
    // The spell is told by the process that makes it (a peer hears AWAY), so this process learns of
    // it a little late: a step that saw it is judged as away whole.
    bool told = false;
    TourAwayFlag& operator=(bool away)
    {
        if (away && !now)
            ++spells;
        now = away;
        sinceJudged = sinceJudged || away;
        return *this;
    }
    operator bool() const { return now; }
};

// The process transport, watched: what is in flight (to tell when a page has
// settled) and which answers failed (to show per step).
class TourTransport final : public tolvik::HttpTransport
{
public:
    TourTransport()
    {
        _clock.start();
        tolvik::HttpTransport::setInstanceForTesting(this);
    }
    ~TourTransport() override { tolvik::HttpTransport::setInstanceForTesting(nullptr); }

    QCoro::Task<tolvik::HttpResponse> send(tolvik::HttpRequest request) override;

    // Counts from now, as if a request had just ended.
    void touch() { _lastActivityMs = _clock.elapsed(); }
    qint64 idleMs() const { return _inFlight.isEmpty() ? _clock.elapsed() - _lastActivityMs : 0; }
    int started() const { return _started; }
    QStringList inFlight() const { return _inFlight.values(); }
    // Every request started, "METHOD /path", in order.
    const QStringList& sent() const { return _sent; }
    // Told of each request as it starts, before it goes out.
    std::function<void(const QString& what)> onStarted;
    // While true every request fails as refused before it is sent, as on a cut link: this client
    // is offline while the stand-in and other clients stay up (tourCutLink).
    bool linkCut = false;
    // Every request the backend answered without an error status, in order of the answers.
    const QStringList& answered() const { return _answered; }
    // Above 0, every answer that is a JSON object arrives with a string of that many bytes as its
    // first key, a list with a row holding one first, as from a hostile service (cut where the
    // request bounds its body).
    qint64 padAnswersBytes = 0;
    // The stand-in's spells as the context keeps them; none: every failure is judged.
    const TourAwayFlag* away = nullptr;
    // The failures since the last take. With duringSpell, the ones that got no answer from a
    // request out during a spell go there instead.
    QStringList takeProblems(QStringList* duringSpell = nullptr)
    {
        QStringList taken;
        taken.swap(_problems);
        if (duringSpell)
            duringSpell->swap(_unreached);
        else
            taken += _unreached;
        _unreached.clear();
        return taken;
    }
    // A request out during a spell has not ended yet, though the stand-in is back: what the app
    // does of its failure is still to come.
    bool spellRequestsOut() const;

private:
    struct SpellStamp
    {
        int spells = 0;
        bool away = false;
    };
    SpellStamp spellStamp() const { return away ? SpellStamp{away->spells, away->now} : SpellStamp{}; }
    bool outDuringSpell(const SpellStamp& sent) const
    {
        return away && (sent.away || away->now || away->spells != sent.spells);
    }
    void finish(quint64 id)
    {
        _inFlight.remove(id);
        _stamps.remove(id);
        touch();
    }

    QElapsedTimer _clock;
    QMap<quint64, QString> _inFlight;
    QHash<quint64, SpellStamp> _stamps;
    QStringList _problems;
    QStringList _unreached;
    QStringList _sent;
    QStringList _answered;
    quint64 _nextId = 0;
    qint64 _lastActivityMs = 0;
    int _started = 0;
};

struct TourOptions
{
    QString outDir;
    QSize size{1440, 900};
    bool dark = false;
    bool keep = false;
    // Counts the main thread's wake-ups on the last page once it settled.
    bool idleProbe = false;
    // The demo room the idle probe opens first (none: it stays on the last page).
    QString idleRoom;
    // A last guard, not a measure: a page settles in well under a second on two quiet cores, and a
    // run of sixteen entries on two cores took over 3 s for the landing page's last answers.
    int settleMs = 10000;
    // A warning the app logs (other than the platform's own) or a failed request fails the run.
    bool strict = false;
    // The one walk to take after signing in instead of the pages (journeys/journeys.h).
    QString journey;
    QStringList routes{QStringLiteral("/chats"), QStringLiteral("/settings"), QStringLiteral("/settings/workspace"),
                       QStringLiteral("/settings/workspace/server"), QStringLiteral("/settings/workspace/danger"),
                       QStringLiteral("/settings/server"),
                       QStringLiteral("/tasks"), QStringLiteral("/goals"), QStringLiteral("/calendar"),
                       QStringLiteral("/team/people"), QStringLiteral("/team/groups"),
                       QStringLiteral("/more-apps"), QStringLiteral("/more-apps/gmail"),
                       QStringLiteral("/more-apps/calendar")};
};

// When a call's receiver first heard the far side after `arm`: a remote audio peak above -40 dB
// (the tour's callers speak a tone; silence peaks far below).
struct TourAudioHeard
{
    qint64 armedMicros = -1;
    qint64 firstLoudMicros = -1;
    // The latest loud peak since armed (read from another thread than the one writing it).
    std::atomic<qint64> lastLoudMicros{-1};
    void arm();
    void level(double peakDb);
    // ms from arm to the first loud peak; none yet.
    std::optional<double> afterArmMs() const;
    // The silences between loud peaks since armed longer than kTourGapMicros, as (last loud, next
    // loud) in monotonic micros: level() sees every peak, a caller's sampling would miss short ones.
    static constexpr qint64 kTourGapMicros = 150000;
    std::vector<std::pair<qint64, qint64>> gaps() const;

private:
    mutable std::mutex _gapsLock;
    std::vector<std::pair<qint64, qint64>> _gaps;
};

// What one listener's client plays of each voice in a call, by the voice's media identity: each
// voice is armed when first heard.
class TourVoicesHeard
{
public:
    void level(const QString& identity, double peakDb);
    QMap<QString, std::shared_ptr<TourAudioHeard>> voices() const;
    void clear();

private:
    mutable std::mutex _lock;
    QMap<QString, std::shared_ptr<TourAudioHeard>> _voices;
};

struct TourContext
{
    TourOptions options;
    TourTransport* transport = nullptr;
    tolvik::Application* application = nullptr;
    tolvik::devbackend::DevBackend* backend = nullptr; // the in-process stand-in, when there is one
    // The stand-in going away and coming back on its port with its data, as a restarted server
    // does: backend is null while it is away and the new one after (its requests still counted).
    // Empty where the tour has no stand-in of its own.
    std::function<void()> stopBackend;
    std::function<bool(QString* error)> startBackendAgain;
    // The stand-in is away on purpose (stopped here, or by the journey that drives this peer).
    TourAwayFlag backendAway;
    // Holds the call media stand-in, as a stopped process of the service (true), or lets it go on;
    // empty where the tour has no call media of its own.
    std::function<void(bool held)> holdMedia;
    // The call media stand-in's participants, tracks, links and packet counts, as text for the log
    // of a step whose media never came; empty where the tour has no call media of its own.
    std::function<QString()> describeMedia;
    // The stand-in's store file: a journey may write it while the stand-in is stopped.
    QString backendDataPath;
    QString email;
    QString password;
    int step = 0;
    int requestsSeen = 0;
    int backendRequests = 0; // answered by the stand-in, gateway upgrades included
    int backendSeen = 0;
    bool failed = false;
    QString prefix; // before each capture's number, for the restart tour's starts
    QString teammateId; // a person of the demo workspace, for the profile pages
    QString workspaceId; // the demo workspace
    QStringList faults;  // what failed a strict run, step by step
    // Answers a journey asks for on purpose (a missing page's 404): "GET <path> -> <status>" as the
    // transport reports them; a strict run does not count them as faults.
    QStringList expectedHttp;
    // The app's own call media, where the tour has it: what it heard of the far side.
    std::shared_ptr<TourAudioHeard> appHeard;
    std::shared_ptr<TourVoicesHeard> appVoices; // the same, voice by voice
    // The run's exit code: a journey that ends the app itself sets its verdict here.
    int* exitCode = nullptr;
    // The stand-in's contract record over the whole run (restarts included), the known gaps that
    // do not fail it (scripts/contract-allowed), how far the steps judged it, and every gap met.
    std::shared_ptr<tolvik::devbackend::ContractRecord> contract;
    tolvik::devbackend::ContractAllowList contractAllowed;
    qsizetype contractJudged = 0;
    QSet<QString> contractGapsMet; // "METHOD route told no one" for a write not listed as UNTOLD
    QSet<QString> contractUntoldMet; // "METHOD route" of the listed writes that told no one
    // How long the captures held the main thread, all told (ns): the tour's own work, no stop of the app's.
    qint64 captureHeldNs = 0;
};

// Cuts this client's link to the stand-in, or mends it: its requests are refused before they go,
// its realtime socket is closed and its tries to open another are dropped, while the stand-in and
// a peer stay up. False, having said why, where the tour has no stand-in of its own.
bool tourCutLink(TourContext& context, bool cut);

// "/settings/workspace" -> "settings-workspace"; "/" -> "root".
QString tourSlug(const QString& route);
[[nodiscard]] QCoro::Task<bool> tourWaitUntil(std::function<bool()> done, int capMs);
// Waits until `shown` holds (at most kTourShowCapMs), then kTourMotionMs more for the eased
// transitions, which tell no end, to finish before a capture. False when it never held.
[[nodiscard]] QCoro::Task<bool> tourWaitThenRest(std::function<bool()> shown);
QWidget* tourVisibleChild(QWidget* root, const QString& name);
// The first shown widget of that type under root (of that name, when one is given).
template<typename W>
W* tourShown(QWidget* root, const QString& name = {})
{
    for (W* widget : root->findChildren<W*>(name))
        if (widget->isVisible())
            return widget;
    return nullptr;
}
// The visible message bubbles under root in the order the screen shows them, top
// first: a virtual transcript keeps its rows in creation order, not screen order.
QList<tolvik::MessageBubble*> tourBubblesOnScreen(QWidget* root);
QLineEdit* tourEditorIn(QWidget* field);
QString tourLabelTexts(QWidget* root);
// The named widgets on show, to say where a wait got stuck.
QString tourShownWidgets(QWidget* root);
tolvik::TolvikApp* tourRootView(TourContext& context);
// The signed-in account's session of the tour's window; none while signed out.
tolvik::AccountSession* tourAccountSession(TourContext& context);
// Whether the signed-in account's realtime connection is open.
bool tourGatewayOpen(TourContext& context);
QString tourLocation();
// Writes a capture as PNG at zlib's fastest level: the pixels are the same, and the default level
// spent about a seventh of a journey's CPU on compressing its pictures.
bool tourSavePng(const QPixmap& shot, const QString& file);
bool tourSavePng(const QImage& image, const QString& file);
// Captures the window as NN-<name>.png and reports the step: the file, where the
// router stands, the warnings logged and the failed requests since the last step.
// `target`: another top-level window than the main one (a sub-window).
void tourCapture(TourContext& context, const QString& name, const QString& note, QWidget* target = nullptr);
// Prints the warnings and failed requests since the last step; a strict run keeps
// them as faults (all but the platform's own noise) and fails. The stand-in's answers since the
// last step are judged by its contract record: a 5xx, a path no route serves, a body key the route
// never read, or a write that told no other client is a fault unless scripts/contract-allowed
// lists it (an UNTOLD line for the last).
void tourReportFaults(TourContext& context, const QString& step);
// The contract record's summary, printed at the end of the run; the gaps met are written to
// <outDir>/contract-gaps.txt for scripts/check-contract.
void tourReportContract(const TourContext& context);
// The run's exit code, after naming what failed a strict run.
int tourVerdict(const TourContext& context);
// From now on, widgets shown as windows of their own are named with each step's faults.
void tourWatchWindows();

// Every notice (snack bar) the app shows while the watch lives, told by each bar's show event: a
// notice lasts seconds and a bar's text and action are set as it is made, so nothing needs to look
// at every turn of the event loop. Bars already on show when it starts count too. `onShown` runs
// a turn after a show, never inside the event.
class TourSnackWatch final : public QObject
{
public:
    explicit TourSnackWatch(std::function<void(tolvik::SnackBar*)> onShown = {});
    ~TourSnackWatch() override;
    // The texts shown, each once, in order.
    const QStringList& texts() const { return _texts; }
    // The same with the action's label when a bar has one: "text [action]".
    const QStringList& shown() const { return _shown; }
    bool saw(const QString& text) const { return _texts.contains(text); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void take(tolvik::SnackBar* bar);

    std::function<void(tolvik::SnackBar*)> _onShown;
    QStringList _texts;
    QStringList _shown;
};
bool tourIsPlatformNoise(const QString& warning);
// Waits until no request has been in flight for a moment, at most settleMs.
// Returns a note when the page did not settle in time.
[[nodiscard]] QCoro::Task<QString> tourSettle(TourContext& context);
// Signs in through the sign-in screen with the context's email and password.
[[nodiscard]] QCoro::Task<bool> tourSignIn(TourContext& context);
// The window's rail row that leads to `route`, when the rail shows one.
QWidget* tourRailRowFor(const QString& route);
// Takes the pointer off the rail, as a user does after a tap, so it folds back.
void tourRestPointer();
// Switches sections the way a user does: by the rail's row, else by address.
QString tourOpen(tolvik::TolvikApp& root, const QString& route);
// A demo room opened as a user opens it from the list: its transcript at "/chats".
// By default the long room "Launch" as "chats-transcript".
[[nodiscard]] QCoro::Task<void> tourTranscript(TourContext& context, QString roomName = QStringLiteral("Launch"),
                                               QString capture = QStringLiteral("chats-transcript"));
// The clickable row of a room in the shown chat list; nullptr when it has none on show.
QWidget* tourChatListRowOf(QWidget* window, const QString& roomId);
// Opens the room with this id from its row in the chat list (making its workspace the
// active one first) and captures its transcript; false, having said why, when it does not show.
[[nodiscard]] QCoro::Task<bool> tourOpenRoom(TourContext& context, QString roomId, QString teamId, QString capture);
// A room of the signed-in user on the stand-in, found by its name.
struct TourRoom
{
    QString id;
    QString teamId;
};
// None, having said why under `journey`, when nobody is signed in or there is no such room.
std::optional<TourRoom> tourDemoRoom(TourContext& context, const QString& journey, const QString& name);
// Presses Down until the focused control's accessible name reads `label`.
bool tourArrowTo(QWindow* handle, const QString& label);
// Where a widget stands in its window.
QRect tourWindowRect(QWidget* widget);
// Pixels of `image` other than its commonest colour (what is drawn over the background),
// looking at every `step`-th pixel in each direction.
int tourInkPixels(const QImage& image, int step = 1);
// The commonest colour of `image` (of its rows from `top` down): the background a drawing stands on.
QRgb tourCommonColour(const QImage& image, int top = 0);
// Types `text` into `field` character by character as a keyboard layout of its script would send
// it (QTest's key clicks know only ASCII); a character past the first plane (an emoji) is one
// key's text.
void tourTypeText(QWidget* field, const QString& text);
// Captures the step and says why it failed, under `journey`; always false.
bool tourFail(TourContext& context, const QString& journey, const QString& capture, const QString& why);
// A journey's step: waits (at most kTourShowCapMs) until `shown`, lets the page settle and captures it as
// `capture`; when it never shows, fails the journey with `why` and where the router stands.
[[nodiscard]] QCoro::Task<bool> tourCaptureWhen(TourContext& context, QString journey, QString capture,
                                                std::function<bool()> shown, QString why);
QString tourRandomPassword();
// Clicks the shown child named `name` in its middle, as a person would; false when none shows.
bool tourClickShown(QWidget* window, const QString& name);
// From any page: Settings, its Danger Zone, then Logout, until the confirmation asks; captures the
// zone and the confirmation as `<prefix>-danger-zone` and `<prefix>-confirm`.
[[nodiscard]] QCoro::Task<bool> tourAskLogout(TourContext& context, QString journey, QString prefix);
// Puts the active workspace on `channel` ("production", "beta" or "alpha"), as its settings do,
// for a walk written for that channel; the demo workspace starts on alpha. False when refused.
[[nodiscard]] QCoro::Task<bool> tourUseChannel(TourContext& context, QString channel);
// Private HOME and XDG folders and no session bus, set before Qt reads them; offscreen unless
// `onDisplay` keeps the X display and platform the caller was started with.
void tourIsolate(const QString& root, bool onDisplay = false);
// A session bus of the run's own instead: a private dbus-daemon under `root` that starts no service
// by itself and goes when the tour does. Set before Qt reads the address; false, having said why,
// when none starts.
bool tourStartSessionBus(const QString& root, QString* error);
// Writes `filler` until its disk has no free byte left, so no new file has room either; true
// once a write failed for want of space. Removing the file gives the room back.
bool tourFillDisk(const QString& filler);
// What the app logged while its disk was full, printed: a fault in a strict run unless it is the
// full disk speaking (a refused or failed write, a recorder's files) or a notice the tour's desktop, which
// has no notification server, could not show. Answers the ids of the notices posted.
QStringList tourTakeFullDiskWarnings(TourContext& context, const QString& step);

// The longest the main thread went between two turns of its event loop: a ticking timer notes how
// late each tick came, less what the thread spent waiting for a core meanwhile (on a loaded machine
// the window is ready but not run; that is no stop of the app's). It measures and never waits.
class TourMainThreadGaps
{
public:
    // With `captureHeldNs` (a context's), the captures' time is no stop either.
    explicit TourMainThreadGaps(const qint64* captureHeldNs = nullptr);
    // Counts from now, the longest forgotten.
    void restart();
    // Counts on from now, the longest kept: after a stretch the tour itself held the thread (a
    // capture, the in-process stand-in started again), which is no stop of the app's.
    void skip();
    qint64 longestMs() const;

private:
    qint64 gap(qint64 wallMs, const std::optional<qint64>& queued) const;

    QTimer _timer;
    QElapsedTimer _since;
    std::optional<qint64> _queuedAt;
    const qint64* _captureHeldNs = nullptr;
    qint64 _capturedAt = 0;
    qint64 _longest = 0;
};

// How many times slower this build runs than the one the tour's time limits are set for: 1, or in a
// build with a sanitizer (ASan, UBSan) TOLVIK_SANITIZER_SLOWDOWN, 5 when unset. A limit on a stop of
// the main thread is multiplied by it; a normal build's limits stay as they are.
double tourBuildSlowdown();

// The verdict is in: the process ends with `code` (1 for a pass that then hangs) within a minute
// (times the build's slowdown) even when the app's shutdown or a stuck step holds it.
void tourEndWithin(int code);
// Ends the run now with `code` when a journey's step hangs past every cap: the verdict goes to the
// event loop, which ends, and tourEndWithin sees that the process goes.
void tourEndNow(TourContext& context, int code);

// Secrets stay in memory: the developer's own keychain is never touched.
class TourSecureStore final : public tolvik::SecureStore
{
public:
    TourSecureStore() { tolvik::SecureStore::setInstanceForTesting(this); }
    ~TourSecureStore() override { tolvik::SecureStore::setInstanceForTesting(nullptr); }

    QCoro::Task<tolvik::SecureStoreRead> read(QString key) override
    {
        const auto it = _secrets.constFind(key);
        if (it == _secrets.constEnd())
            co_return tolvik::SecureStoreRead{tolvik::SecureStoreStatus::NotFound, {}, {}};
        co_return tolvik::SecureStoreRead{tolvik::SecureStoreStatus::Ok, it.value(), {}};
    }
    QCoro::Task<tolvik::SecureStoreStatus> write(QString key, QString secret) override
    {
        _secrets.insert(key, secret);
        co_return tolvik::SecureStoreStatus::Ok;
    }
    QCoro::Task<tolvik::SecureStoreStatus> remove(QString key) override
    {
        _secrets.remove(key);
        co_return tolvik::SecureStoreStatus::Ok;
    }
    // For a run that keeps a session from one start to the next in a file of its own.
    QString secret(const QString& key) const { return _secrets.value(key); }
    void put(const QString& key, const QString& secret) { _secrets.insert(key, secret); }

private:
    QHash<QString, QString> _secrets;
};
