#pragma once

#include "models/computers/terminal_answers.h"
#include "models/computers/terminal_run.h"
#include "services/computers/live_gateway.h"
#include "services/computers/terminal_sessions_api.h"
#include "utils/async/alive_token.h"
#include "utils/async/completer.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QDateTime;
class QStringDecoder;

namespace tolvik {

class ChatInboxRouter;
class ExecutionFollower;
class IdleWatcher;
class ShellCommands;
class TerminalOutputFilter;
class TerminalScreenCache;
struct LiveFrame;
namespace term {
class Terminal;
}

// What a viewer hands the session while it shows it.
struct TerminalSessionView
{
    std::function<void(const QString&)> onRefused; // shows a refusal in the viewer
    std::function<void()> focus;                   // gives the viewer's terminal the keyboard
    std::function<bool()> inUse;                   // the viewer counts as in use
};

// What a session is made over; the pool fills it from the account session.
struct TerminalSessionContext
{
    QString executionId;
    std::optional<QString> userId;
    TerminalSessionsApi api{AccessTokenSource()};
    LiveGateway gateway;
    Scheduler* scheduler = nullptr; // required
    Clock* clock = nullptr;         // required
    TerminalScreenCache* screens = nullptr;
    ChatInboxRouter* inbox = nullptr;
    std::optional<QString> deviceId;
    // Asked when deviceId is none; a failure leaves it none.
    std::function<QCoro::Task<QString>()> lookUpDeviceId;
    // The system clipboard; none leaves OSC 52 writes unhonoured.
    std::function<void(const QString&)> copyToClipboard;
    // The application's lifecycle state; none while it is not known.
    std::function<std::optional<Qt::ApplicationState>()> appState;
};

using TerminalSize = std::pair<int, int>; // columns, rows

// The live terminal of one execution as this application shows it: an emulator fed by the
// execution's live output through a UTF-8 decoder and the output filter, the follower that carries
// output in and input out, the cached last screen, and the shell marks. Decides what the emulator
// may send (typed input only while a viewer shows it and this viewer holds the keyboard; query
// answers even without a view), negotiates the size with the running session, hands the keyboard
// between the user and Wendo, tells refusals once per reason and 10 s, and saves the screen
// 2 s after painting, at the latest 15 s. Outlives the screen that shows it (the pool keeps it).
class TerminalSession : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kFitDelayMs = 150;
    static constexpr qint64 kAskWaitMs = 1500;
    static constexpr qint64 kSaveDelayMs = 2000;
    static constexpr qint64 kSaveCapMs = 15000;
    static constexpr qint64 kRefusalNoteMs = 3000;
    static constexpr qint64 kRefusalRepeatMs = 10000;
    static constexpr qint64 kPauseWaitMs = 20000;
    static constexpr qsizetype kLocalAttachMaxBytes = 10'485'760;
    static constexpr int kMinCols = 20;
    static constexpr int kMinRows = 5;
    static constexpr const char* kEarlierTrimmed = "\u2026 earlier output trimmed \u2026";
    static constexpr const char* kTrimmed = "\u2026 output trimmed \u2026";
    static constexpr const char* kNotConnected = "Not connected. Try again in a moment.";
    static constexpr const char* kKeyboardHeld = "Someone else has the keyboard \u2014 your keystrokes were not sent.";
    // Typing held while the first keystroke claims a keyboard nobody holds.
    static constexpr qsizetype kClaimHoldMax = 4096;

    explicit TerminalSession(TerminalSessionContext context);
    ~TerminalSession() override;

    // Attaches the viewer (replacing any other); the answer detaches it again.
    std::function<void()> attach(TerminalSessionView view);
    // Saves the screen and stops everything; final.
    void close();

    term::Terminal& terminal() const { return *_terminal; }
    // Counts the emulators made: a replaced emulator shows as another number.
    quint64 terminalGeneration() const { return _terminalGeneration; }
    ShellCommands& commands() const { return *_commands; }
    const std::optional<TerminalExecution>& execution() const { return _execution; }
    const QString& executionId() const { return _context.executionId; }
    const std::optional<QString>& userId() const { return _context.userId; }
    const QString& viewerId() const { return _viewerId; }
    const std::optional<QString>& deviceId() const { return _context.deviceId; }
    bool connected() const { return _connected; }
    bool everConnected() const { return _everConnected; }
    bool closed() const { return _closed; }
    bool hasView() const { return _view.has_value(); }
    bool inputUndelivered() const { return _inputUndelivered; }
    bool takingOver() const { return _takingOver; }
    const std::optional<QString>& takeOverError() const { return _takeOverError; }
    const std::optional<QString>& refusalNote() const { return _refusalNote; }
    const std::optional<TerminalSize>& sessionSize() const { return _sessionSize; }
    const std::optional<TerminalSize>& askedSize() const { return _askedSize; }
    ExecutionFollower* follower() const { return _follower.get(); }
    // The terminal's own idle watch: input in it, and only while a view is attached.
    bool idle() const;

    bool holdsLease() const;
    bool controlling() const;
    bool heldElsewhere() const;
    bool serverRestarting() const;

    // The size that fits the viewer's pane; asked for 150 ms after the last change.
    void fitTo(TerminalSize size);
    // Syncs the size after two turns of the event loop (layout settles first).
    void settle(bool force);

    bool takeOver();
    [[nodiscard]] QCoro::Task<void> takeOverFromWendo();
    [[nodiscard]] QCoro::Task<void> handBack();
    [[nodiscard]] QCoro::Task<void> pause();
    [[nodiscard]] QCoro::Task<void> resume();
    // Over the local connection up to kLocalAttachMaxBytes when it takes files, else the backend.
    [[nodiscard]] QCoro::Task<TerminalAttachment> attachFile(QByteArray bytes, QString name);

    void sawInput();
    void sawInputElsewhere();
    void useChanged();
    // The application's lifecycle state changed.
    void lifecycleChanged();

    // A live frame as the follower hands it over (tests drive it directly as well).
    void paint(const LiveFrame& frame);
    // Adopts an execution record: the keyboard may have moved.
    void setExecution(const TerminalExecution& record);

Q_SIGNALS:
    void changed();
    // At the start of its end, while its emulator still lives: a view over the emulator lets go
    // here (`destroyed` comes after the emulator went).
    void ending();

private:
    void resetTerminal();
    void follow(std::optional<QString> cursor);
    void onTyped(const QString& data);
    // Typed into a running session whose keyboard nobody holds: claims it, holding the text.
    bool claimKeyboard(const QString& data);
    void sendTyped(const QString& data);
    void onPrivateOsc(const QString& code, const QStringList& args);
    void feed(const QByteArray& bytes, bool replaying);
    void writeNote(const QString& text);
    void saveScreen();
    void sync(bool force);
    void ask(TerminalSize size);
    void sessionSized(TerminalSize size, bool fromStart);
    void resizeTerminal(TerminalSize size);
    void onRefused(const QString& reason);
    void adopt(const std::optional<TerminalExecution>& record);
    [[nodiscard]] QCoro::Task<void> pauseForTakeOver(Completer<void> wait);
    bool attending() const;
    bool appVisible() const;
    bool appResumed() const;
    void notify();
    [[nodiscard]] QCoro::Task<void> learnDeviceId();

    TerminalSessionContext _context;
    QString _viewerId;
    std::unique_ptr<ShellCommands> _commands;
    std::unique_ptr<term::Terminal> _terminal;
    std::unique_ptr<term::Terminal> _retiredTerminal;
    quint64 _terminalGeneration = 0;
    std::unique_ptr<TerminalOutputFilter> _filter;
    std::unique_ptr<QStringDecoder> _decoder;
    std::unique_ptr<IdleWatcher> _idle;
    std::function<void()> _idleStop;
    std::unique_ptr<ExecutionFollower> _follower;
    QMetaObject::Connection _inboxConnection;
    std::optional<TerminalChannel> _relay;
    std::optional<TerminalExecution> _execution;
    std::optional<TerminalSessionView> _view;
    quint64 _viewGeneration = 0;

    bool _connected = false;
    bool _everConnected = false;
    bool _closed = false;
    bool _replaying = false;
    bool _inputUndelivered = false;
    bool _takingOver = false;
    // Typed while the claim of a free keyboard is in flight; sent once the keyboard is ours.
    std::optional<QString> _claimHeld;
    std::optional<QString> _takeOverError;
    std::optional<std::pair<Instant, QString>> _lastRefusal;
    std::optional<QString> _refusalNote;
    TimerHandle _refusalTimer;

    std::optional<TerminalSize> _sessionSize;
    std::optional<TerminalSize> _fitSize;
    std::optional<TerminalSize> _askedSize;
    TimerHandle _fitTimer;
    TimerHandle _askTimer;
    bool _settleQueued = false;
    bool _settleForce = false;

    // Set while takeOverFromWendo waits for the execution to report "paused".
    std::optional<Completer<void>> _pauseWait;

    std::optional<QString> _saveCursor;
    TimerHandle _saveTimer;
    TimerHandle _saveCapTimer;

    AliveToken _alive;
};

// "screenshot-20260102-030405.png" for a paste at that local time.
QString terminalScreenshotName(const QDateTime& time);

// Nobody holds the keyboard of the session's running execution: the first keystroke claims it.
bool terminalKeyboardFree(const TerminalSession& session);

} // namespace tolvik
