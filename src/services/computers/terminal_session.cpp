#include "services/computers/terminal_session.h"

#include "core/computers/shell_commands.h"
#include "core/computers/terminal_output_filter.h"
#include "core/computers/terminal_snapshot.h"
#include "services/backend/backend_api_exception.h"
#include "services/computers/execution_follower.h"
#include "services/computers/terminal_screen_cache.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/gateway/idle_watcher.h"
#include "services/gateway/inbox_events.h"
#include "terminal_emulator/core/input/handler.h"
#include "terminal_emulator/core/mouse/reporter.h"
#include "terminal_emulator/core/terminal.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <QDateTime>
#include <QStringDecoder>
#include <QUuid>

namespace tolvik {

namespace {

const QString kDim = QStringLiteral("\x1b[2m");
const QString kReset = QStringLiteral("\x1b[0m");
const QString kCrLf = QStringLiteral("\r\n");

// Mouse reports (X10 and SGR) and focus reports, which the emulator sends by itself.
bool terminalSessionIsPointerReport(const QString& data)
{
    return data.startsWith(QLatin1String("\x1b[<")) || data.startsWith(QLatin1String("\x1b[M"))
           || data == QLatin1String("\x1b[I") || data == QLatin1String("\x1b[O");
}

BackendApiException sessionFailure(const char* code, const char* message)
{
    return BackendApiException(std::nullopt, QString::fromLatin1(code), QString::fromUtf8(message));
}

} // namespace

TerminalSession::TerminalSession(TerminalSessionContext context)
    : _context(std::move(context))
    , _viewerId(QUuid::createUuid().toString(QUuid::WithoutBraces))
    , _commands(std::make_unique<ShellCommands>())
    , _idle(IdleWatcher::forTerminal())
{
    resetTerminal();
    std::optional<QString> cursor;
    // The last screen shows at once; the follower resumes after the frame it ends with.
    if (_context.screens) {
        if (const std::optional<SavedScreen> saved = _context.screens->peek(_context.userId, _context.executionId)) {
            if (saved->cols && saved->rows && *saved->cols > 0 && *saved->rows > 0)
                _terminal->resize(*saved->cols, *saved->rows); // held to what the buffers can hold
            _replaying = true;
            _terminal->write(saved->screen);
            _replaying = false;
            cursor = saved->cursor;
        }
    }
    follow(std::move(cursor));
    if (!_context.deviceId && _context.lookUpDeviceId)
        learnDeviceId().then([] {});
}

QCoro::Task<void> TerminalSession::learnDeviceId()
{
    const AliveGuard alive = _alive.guard();
    std::optional<QString> id;
    try {
        auto lookup = _context.lookUpDeviceId();
        id = co_await std::move(lookup);
    } catch (const std::exception&) {
        // Joins carry no device id until one is known.
    }
    if (alive && id && !id->isEmpty())
        _context.deviceId = *id;
}

TerminalSession::~TerminalSession()
{
    Q_EMIT ending();
    close();
}

void TerminalSession::resetTerminal()
{
    _commands->clear();
    term::TerminalOptions options;
    options.scheduler = _context.scheduler;
    options.platform = term::TerminalTargetPlatform::linuxDesktop;
    options.onOutput = [this](const QString& data) { onTyped(data); };
    options.onPrivateOSC = [this](const QString& code, const QStringList& args) { onPrivateOsc(code, args); };
    options.inputHandler = term::defaultKeyInputHandler();
    options.mouseHandler = term::CascadeMouseHandler{{term::wheelFixedMouseHandler()}};
    options.imageLimits = term::TerminalImageLimits{4194304, 32000000, 25000000, 20000000};
    // The replaced emulator lives until the next replacement: views still hold it until they hear
    // of the new one, and a new one must never take its address while they do.
    _retiredTerminal = std::move(_terminal);
    _terminal = std::make_unique<term::Terminal>(std::move(options));
    ++_terminalGeneration;
    _filter = std::make_unique<TerminalOutputFilter>();
    _decoder = std::make_unique<QStringDecoder>(QStringDecoder::Utf8);
    if (const std::optional<TerminalSize> size = _sessionSize ? _sessionSize : _fitSize)
        _terminal->resize(size->first, size->second);
}

void TerminalSession::follow(std::optional<QString> cursor)
{
    if (_context.inbox) {
        _inboxConnection = connect(_context.inbox, &ChatInboxRouter::computers, this, [this](const InboxEvent& event) {
            if (event.kind != QLatin1String("execution.changed") || _closed || !_execution)
                return;
            if (JsonRead::text(event.data, "execution_id") != _context.executionId)
                return;
            setExecution(_execution->withChange(event.data));
        });
    }

    ExecutionFollowerHooks hooks;
    hooks.attending = [this] { return attending(); };
    hooks.seen = [this] { return _view.has_value() && appVisible(); };
    hooks.wantsFastPath = [this] { return _view.has_value() && controlling(); };
    hooks.deviceId = [this] { return _context.deviceId; };
    hooks.reportExtras = [this] {
        return Json{{"buffer", _terminal->isUsingAltBuffer() ? "alternate" : "normal"}};
    };
    hooks.onAttached = [this](const std::optional<TerminalExecution>& record) {
        _connected = true;
        _everConnected = true;
        adopt(record);
        settle(true);
    };
    hooks.onRelayLost = [this] {
        _connected = false;
        _takingOver = false;
        if (_claimHeld) {
            _claimHeld.reset();
            _inputUndelivered = true;
        }
        notify();
    };
    hooks.onControl = [this](const std::optional<TerminalExecution>& record) {
        _takingOver = false;
        _takeOverError.reset();
        adopt(record);
    };
    hooks.onPaint = [this](const LiveFrame& frame) { paint(frame); };
    hooks.onRefused = [this](const QString& reason) { onRefused(reason); };
    hooks.onRestart = [this] {
        resetTerminal();
        notify();
    };
    hooks.onGone = hooks.onRestart;
    hooks.onChannel = [this](const std::optional<TerminalChannel>& channel) {
        _relay = channel;
        if (channel && _inputUndelivered) {
            _inputUndelivered = false;
            notify();
        }
    };
    if (_context.scheduler && _context.gateway.listen) {
        _follower = std::make_unique<ExecutionFollower>(_context.executionId, _context.api, _context.gateway,
                                                        std::move(hooks), std::move(cursor), _viewerId,
                                                        *_context.scheduler);
    }
}

std::function<void()> TerminalSession::attach(TerminalSessionView view)
{
    if (_closed)
        return [] {};
    if (_idleStop)
        std::exchange(_idleStop, nullptr)();
    _view = std::move(view);
    const quint64 generation = ++_viewGeneration;
    _idleStop = _idle->watch([this] {
        if (_follower)
            _follower->seenChanged();
    });
    if (_follower) {
        _follower->seenChanged();
        if (controlling() && _follower->attached())
            _follower->requestFastPath();
    }
    settle(true);
    const AliveGuard alive = _alive.guard();
    return [this, alive, generation] {
        if (!alive || generation != _viewGeneration || !_view)
            return;
        _view.reset();
        if (_idleStop)
            std::exchange(_idleStop, nullptr)();
        if (_follower)
            _follower->seenChanged();
        // The follower keeps following while the session stays pooled; sizing waits for a view.
        _fitTimer.cancel();
        _askTimer.cancel();
        _askedSize.reset();
    };
}

void TerminalSession::close()
{
    _refusalTimer.cancel();
    _refusalNote.reset();
    if (_closed)
        return;
    saveScreen();
    _closed = true;
    _view.reset();
    ++_viewGeneration;
    if (_idleStop)
        std::exchange(_idleStop, nullptr)();
    _fitTimer.cancel();
    _askTimer.cancel();
    if (_follower) {
        _follower->stop();
        _follower.reset();
    }
    disconnect(_inboxConnection);
    _relay.reset();
}

bool TerminalSession::holdsLease() const
{
    return _execution && _context.userId && _execution->controllerUserId == _context.userId;
}

bool TerminalSession::controlling() const
{
    return holdsLease() && (!_execution->controllerViewerId || *_execution->controllerViewerId == _viewerId);
}

bool terminalKeyboardFree(const TerminalSession& session)
{
    const std::optional<TerminalExecution>& execution = session.execution();
    if (!execution || execution->finished() || execution->controllerUserId || !session.userId())
        return false;
    return execution->status == QLatin1String("running") || execution->status == QLatin1String("user_controlling");
}

bool TerminalSession::heldElsewhere() const
{
    return holdsLease() && _execution->controllerViewerId && *_execution->controllerViewerId != _viewerId;
}

bool TerminalSession::serverRestarting() const
{
    if (!_follower)
        return false;
    const std::optional<int> code = _follower->lastCloseCode();
    return code == 1001 || code == 1012;
}

void TerminalSession::onTyped(const QString& data)
{
    if (_replaying)
        return;
    if (!controlling()) {
        // Typing is never dropped without a word: a free keyboard is claimed, a held one said so
        // (the banner says so for this user's other viewer, the ended note for a finished session).
        if (!_view || isQueryAnswer(data) || claimKeyboard(data) || heldElsewhere())
            return;
        if (!_execution || !_connected) {
            if (!_inputUndelivered) {
                _inputUndelivered = true;
                notify();
            }
        } else if (!_execution->finished()) {
            onRefused(QString::fromUtf8(kKeyboardHeld));
        }
        return;
    }
    // Without a viewer only the program's own queries are answered.
    if (!_view && !isQueryAnswer(data))
        return;
    sendTyped(data);
}

bool TerminalSession::claimKeyboard(const QString& data)
{
    // Only typing claims: a pointer or focus report of the viewer is no keystroke (and is dropped).
    if (terminalSessionIsPointerReport(data))
        return true;
    if (!terminalKeyboardFree(*this))
        return false;
    if (_claimHeld) {
        if (_claimHeld->size() + data.size() <= kClaimHoldMax)
            *_claimHeld += data;
        return true;
    }
    if (!takeOver()) {
        _inputUndelivered = true;
        notify();
        return true;
    }
    _claimHeld = data;
    return true;
}

void TerminalSession::sendTyped(const QString& data)
{
    const bool delivered = _relay && _relay->input(data);
    if (_inputUndelivered != !delivered) {
        _inputUndelivered = !delivered;
        notify();
    }
}

void TerminalSession::onPrivateOsc(const QString& code, const QStringList& args)
{
    _commands->onOsc(*_terminal, code, args);
    if (_replaying || !controlling() || !_view || !appResumed())
        return;
    if (const std::optional<QString> text = osc52CopyText(code, args); text && _context.copyToClipboard)
        _context.copyToClipboard(*text);
}

void TerminalSession::feed(const QByteArray& bytes, bool replaying)
{
    const QString text = _decoder->decode(bytes);
    const QString filtered = (*_filter)(text);
    if (filtered.isEmpty())
        return;
    _replaying = replaying;
    _terminal->write(filtered);
    _replaying = false;
}

void TerminalSession::writeNote(const QString& text)
{
    _terminal->write(text);
}

void TerminalSession::paint(const LiveFrame& frame)
{
    if (_closed)
        return;
    if (frame.kind == QLatin1String("size")) {
        if (const std::optional<std::pair<int, int>> size = frame.size())
            sessionSized(*size, frame.id == QLatin1String("0-0"));
        return;
    }
    if (!frame.paintable())
        return;
    const QByteArray bytes = frame.bytes();
    if (frame.id == QLatin1String("0-0")) {
        if (frame.truncated)
            writeNote(kDim + QString::fromUtf8(kEarlierTrimmed) + kReset + kCrLf);
        feed(bytes, true);
        _saveCursor.reset();
        return;
    }
    feed(bytes, false);
    if (frame.truncated)
        writeNote(kCrLf + kDim + QString::fromUtf8(kTrimmed) + kReset + kCrLf);
    if (frame.id.isEmpty() || frame.truncated || !endsCleanly(bytes))
        _saveCursor.reset();
    else
        _saveCursor = frame.id;
    if (!_context.scheduler)
        return;
    const AliveGuard alive = _alive.guard();
    _saveTimer.cancel();
    _saveTimer = _context.scheduler->singleShot(kSaveDelayMs, [this, alive] {
        if (alive)
            saveScreen();
    });
    if (!_saveCapTimer.isActive()) {
        _saveCapTimer = _context.scheduler->singleShot(kSaveCapMs, [this, alive] {
            if (alive)
                saveScreen();
        });
    }
}

void TerminalSession::saveScreen()
{
    _saveTimer.cancel();
    _saveCapTimer.cancel();
    if (!_saveCursor || !_context.userId || !_context.screens)
        return;
    SavedScreen screen{serializeTerminal(*_terminal), *_saveCursor, _terminal->columns(), _terminal->rows()};
    // The cache swallows its own disk errors; nothing waits for the write.
    _context.screens->save(*_context.userId, _context.executionId, std::move(screen)).then([] {});
}

void TerminalSession::adopt(const std::optional<TerminalExecution>& record)
{
    if (record)
        setExecution(*record);
    else
        notify();
}

void TerminalSession::setExecution(const TerminalExecution& record)
{
    const bool was = controlling();
    _execution = record;
    if (_pauseWait) {
        if (record.status == QLatin1String("paused"))
            _pauseWait->complete();
        else if (record.finished())
            _pauseWait->fail(sessionFailure("finished", "That session finished before it could be paused."));
    }
    notify();
    const bool now = controlling();
    if (now && _claimHeld) {
        sendTyped(*std::exchange(_claimHeld, std::nullopt));
    } else if (_claimHeld && (record.controllerUserId || record.finished())) {
        _claimHeld.reset();
        onRefused(QString::fromUtf8(kKeyboardHeld));
    }
    if (now && !was) {
        if (_view && _view->focus)
            _view->focus();
        settle(true);
        if (_follower)
            _follower->requestFastPath();
    } else if (was && !now) {
        if (_follower)
            _follower->releaseFastPath();
        settle(false);
    }
}

void TerminalSession::fitTo(TerminalSize fit)
{
    const TerminalSize size = _terminal->clampedSize(fit.first, fit.second);
    if (_fitSize == size)
        return;
    _fitSize = size;
    if (!_context.scheduler)
        return;
    _fitTimer.cancel();
    const AliveGuard alive = _alive.guard();
    _fitTimer = _context.scheduler->singleShot(kFitDelayMs, [this, alive] {
        if (alive)
            sync(false);
    });
}

void TerminalSession::settle(bool force)
{
    if (_closed || !_view || !_context.scheduler)
        return;
    _settleForce = _settleForce || force;
    if (_settleQueued)
        return;
    _settleQueued = true;
    // Two turns of the event loop: the layout settles before the size is read.
    const AliveGuard alive = _alive.guard();
    _context.scheduler->singleShot(0, [this, alive] {
        if (!alive)
            return;
        _context.scheduler->singleShot(0, [this, alive] {
            if (!alive)
                return;
            _settleQueued = false;
            sync(std::exchange(_settleForce, false));
        });
    });
}

void TerminalSession::sync(bool force)
{
    if (_closed || !_view)
        return;
    if (!controlling()) {
        if (const std::optional<TerminalSize> size = _sessionSize ? _sessionSize : _fitSize)
            resizeTerminal(*size);
        return;
    }
    if (!_fitSize || _fitSize->first < kMinCols || _fitSize->second < kMinRows)
        return;
    resizeTerminal(*_fitSize);
    if (!_connected || _askedSize == _fitSize)
        return;
    const bool alreadyThere = !_askedSize && _sessionSize == _fitSize;
    if (force || !alreadyThere)
        ask(*_fitSize);
}

void TerminalSession::ask(TerminalSize size)
{
    _askedSize = size;
    _askTimer.cancel();
    if (_context.scheduler) {
        const AliveGuard alive = _alive.guard();
        _askTimer = _context.scheduler->singleShot(kAskWaitMs, [this, alive] {
            if (!alive)
                return;
            _askedSize.reset();
            if (_sessionSize)
                resizeTerminal(*_sessionSize);
        });
    }
    if (_relay)
        _relay->resize(size.first, size.second);
}

void TerminalSession::sessionSized(TerminalSize asked, bool fromStart)
{
    // A session may claim any size; the screen, and so the size shown, is held to what fits.
    const TerminalSize size = _terminal->clampedSize(asked.first, asked.second);
    _sessionSize = size;
    if (_askedSize && !fromStart) {
        if (size != *_askedSize)
            return; // the answer to the ask is still due
        _askedSize.reset();
        _askTimer.cancel();
    }
    resizeTerminal(size);
}

void TerminalSession::resizeTerminal(TerminalSize size)
{
    if (_terminal->columns() == size.first && _terminal->rows() == size.second)
        return;
    _terminal->resize(size.first, size.second);
    notify();
}

bool TerminalSession::takeOver()
{
    const bool sent = _follower && _follower->takeOver();
    _takingOver = sent;
    _takeOverError = sent ? std::nullopt : std::optional<QString>(QString::fromLatin1(kNotConnected));
    notify();
    return sent;
}

QCoro::Task<void> TerminalSession::takeOverFromWendo()
{
    const AliveGuard alive = _alive.guard();
    if (!_execution || _execution->status != QLatin1String("paused")) {
        Completer<void> wait;
        _pauseWait = wait;
        TimerHandle timeout;
        if (_context.scheduler) {
            timeout = _context.scheduler->singleShot(kPauseWaitMs, [wait]() mutable {
                wait.fail(sessionFailure("pause_timeout", "Wendo has not confirmed it stopped. Nothing was changed."));
            });
        }
        // The answer of the pause may come after the wait ended (a timeout, a finish): it is still
        // adopted, and its failure fails the wait.
        pauseForTakeOver(wait).then([] {});
        std::exception_ptr failure;
        try {
            co_await wait.task();
        } catch (...) {
            failure = std::current_exception();
        }
        timeout.cancel();
        if (!alive)
            co_return;
        _pauseWait.reset();
        if (failure)
            std::rethrow_exception(failure);
    }
    auto taking = _context.api.takeControl(_context.executionId);
    std::optional<TerminalExecution> record = co_await std::move(taking);
    if (alive && record)
        setExecution(*record);
}

QCoro::Task<void> TerminalSession::pauseForTakeOver(Completer<void> wait)
{
    const AliveGuard alive = _alive.guard();
    try {
        auto pausing = _context.api.pause(_context.executionId);
        std::optional<TerminalExecution> record = co_await std::move(pausing);
        if (alive && record)
            setExecution(*record);
    } catch (...) {
        wait.fail(std::current_exception());
    }
}

QCoro::Task<void> TerminalSession::handBack()
{
    const AliveGuard alive = _alive.guard();
    auto releasing = _context.api.releaseControl(_context.executionId);
    std::optional<TerminalExecution> record = co_await std::move(releasing);
    if (alive && record)
        setExecution(*record);
}

QCoro::Task<void> TerminalSession::pause()
{
    const AliveGuard alive = _alive.guard();
    auto pausing = _context.api.pause(_context.executionId);
    std::optional<TerminalExecution> record = co_await std::move(pausing);
    if (alive && record)
        setExecution(*record);
}

QCoro::Task<void> TerminalSession::resume()
{
    const AliveGuard alive = _alive.guard();
    auto resuming = _context.api.resume(_context.executionId);
    std::optional<TerminalExecution> record = co_await std::move(resuming);
    if (alive && record)
        setExecution(*record);
}

QCoro::Task<TerminalAttachment> TerminalSession::attachFile(QByteArray bytes, QString name)
{
    if (bytes.size() <= kLocalAttachMaxBytes && _follower) {
        const AliveGuard alive = _alive.guard();
        if (std::optional<QCoro::Task<TerminalAttachment>> local = _follower->attachLocally(name, bytes)) {
            bool unanswered = false;
            std::optional<TerminalAttachment> sent;
            try {
                sent = co_await std::move(*local);
            } catch (const LocalAttachUnanswered&) {
                unanswered = true;
            } catch (const std::exception&) {
                // Any other failure of the local connection falls back to the backend.
            }
            if (unanswered)
                throw sessionFailure("unanswered",
                                     "This computer stopped answering, so the file may not have been saved. Try again.");
            if (sent)
                co_return *sent;
            // Closed meanwhile: the backend is not asked for the gone terminal.
            if (!alive)
                throw BackendApiException::notAuthenticated();
        }
    }
    auto sending = _context.api.attach(_context.executionId, std::move(bytes), std::move(name));
    co_return co_await std::move(sending);
}

void TerminalSession::onRefused(const QString& reason)
{
    if (_takingOver) {
        _takingOver = false;
        _takeOverError = reason;
        if (_claimHeld) {
            // The claim of a free keyboard was refused: the typing it held goes nowhere, said so.
            _claimHeld.reset();
        } else {
            notify();
            return;
        }
    }
    const Instant now = _context.clock ? _context.clock->now() : Instant();
    const bool repeat = _lastRefusal && _lastRefusal->second == reason
        && now.millisSince(_lastRefusal->first) < kRefusalRepeatMs;
    _refusalNote = reason;
    _refusalTimer.cancel();
    if (_context.scheduler) {
        const AliveGuard alive = _alive.guard();
        _refusalTimer = _context.scheduler->singleShot(kRefusalNoteMs, [this, alive] {
            if (!alive)
                return;
            _refusalNote.reset();
            notify();
        });
    }
    notify();
    if (!repeat) {
        _lastRefusal = std::make_pair(now, reason);
        if (_view && _view->onRefused)
            _view->onRefused(reason);
    }
}

bool TerminalSession::appResumed() const
{
    const std::optional<Qt::ApplicationState> state = _context.appState ? _context.appState() : std::nullopt;
    return !state || *state == Qt::ApplicationActive;
}

bool TerminalSession::appVisible() const
{
    const std::optional<Qt::ApplicationState> state = _context.appState ? _context.appState() : std::nullopt;
    return !state || *state == Qt::ApplicationActive || *state == Qt::ApplicationInactive;
}

bool TerminalSession::attending() const
{
    if (!_view || !_context.appState || _context.appState() != Qt::ApplicationActive || _idle->idle())
        return false;
    return !_view->inUse || _view->inUse();
}

bool TerminalSession::idle() const
{
    return _idle->idle();
}

void TerminalSession::sawInput()
{
    _idle->sawInput();
}

void TerminalSession::sawInputElsewhere()
{
    _idle->sawInputElsewhere();
}

void TerminalSession::useChanged()
{
    if (_follower)
        _follower->seenChanged();
}

void TerminalSession::lifecycleChanged()
{
    if (_follower)
        _follower->seenChanged();
}

void TerminalSession::notify()
{
    if (!_closed)
        Q_EMIT changed();
}

QString terminalScreenshotName(const QDateTime& time)
{
    return QStringLiteral("screenshot-%1%2%3-%4%5%6.png")
        .arg(time.date().year())
        .arg(time.date().month(), 2, 10, QLatin1Char('0'))
        .arg(time.date().day(), 2, 10, QLatin1Char('0'))
        .arg(time.time().hour(), 2, 10, QLatin1Char('0'))
        .arg(time.time().minute(), 2, 10, QLatin1Char('0'))
        .arg(time.time().second(), 2, 10, QLatin1Char('0'));
}

} // namespace tolvik
