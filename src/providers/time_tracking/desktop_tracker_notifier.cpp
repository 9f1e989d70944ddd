#include "providers/time_tracking/desktop_tracker_notifier.h"

#include "services/desktop_tracker/tracker_run_decision.h"
#include "utils/async/spawn.h"
#include "utils/prefs/preferences.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

#include <QDebug>

namespace tolvik {

namespace {

void warnTracker(const QString& text)
{
    qWarning().noquote() << QStringLiteral("[Tracker] ") + text;
}

} // namespace

DesktopTrackerNotifier::DesktopTrackerNotifier(MakeRun makeRun, Deps deps)
    : StateNotifier<DesktopTrackerState>(DesktopTrackerState{})
    , _makeRun(std::move(makeRun))
    , _deps(std::move(deps))
{
}

DesktopTrackerNotifier::~DesktopTrackerNotifier()
{
    _alive.invalidate();
}

const Clock& DesktopTrackerNotifier::clock() const
{
    return *_deps.clock;
}

void DesktopTrackerNotifier::bindSynced(Synced synced)
{
    _synced = std::move(synced);
}

QCoro::Task<void> DesktopTrackerNotifier::evaluate(Inputs inputs)
{
    _pending = std::move(inputs);
    if (_evaluating)
        co_return; // the running evaluation takes the newest inputs next
    _evaluating = true;
    const AliveGuard alive = _alive.guard();
    while (_pending && !_quitting) {
        const Inputs in = std::move(*_pending);
        _pending.reset();
        _last = in;
        const TrackerRunDecision decision = trackerRunDecision(in.userId, in.featureAllowed, in.settings, state().paused);
        DesktopTrackerState next = state();
        next.supported = decision.supported;
        next.enabled = decision.enabled;
        next.reviewed = decision.reviewed;
        setState(next);
        if (_run && _userId != in.userId)
            co_await shutdownRun();
        if (!alive.isAlive())
            co_return;
        if (decision.shouldRun && !_run && in.userId && !_quitting) {
            _userId = in.userId;
            if (_deps.deviceId && !_deviceId) {
                try {
                    auto reading = _deps.deviceId();
                    QString id = co_await std::move(reading);
                    if (!alive.isAlive())
                        co_return;
                    if (!id.isEmpty())
                        _deviceId = std::move(id);
                } catch (const std::exception& error) {
                    if (!alive.isAlive())
                        co_return;
                    warnTracker(QStringLiteral("no device id: ") + QString::fromUtf8(error.what()));
                }
            }
            co_await loadConfig();
            if (!alive.isAlive())
                co_return;
            _judged.load(*in.userId, _deps.files, own());
            dropOwnAutoRules();
            _run = _makeRun ? _makeRun(*in.userId, *this) : nullptr;
            if (_run) {
                if (_routePath)
                    _run->routed(*_routePath);
                co_await _run->start();
                if (!alive.isAlive())
                    co_return;
                DesktopTrackerState started = state();
                started.running = true;
                setState(started);
                // Rules set while this computer was not tracking still clear what it kept before.
                forgetNeverTracked(TrackerRules::fromJson(_synced.value(QStringLiteral("time-tracker.rules"))));
                publish();
            }
        } else if (!decision.shouldRun && _run) {
            co_await shutdownRun();
            if (!alive.isAlive())
                co_return;
        }
    }
    _evaluating = false;
}

QCoro::Task<void> DesktopTrackerNotifier::shutdownRun()
{
    const AliveGuard alive = _alive.guard();
    std::unique_ptr<DesktopTrackerRun> run = std::move(_run);
    _userId.reset();
    if (!run)
        co_return;
    co_await run->shutdown();
    if (!alive.isAlive())
        co_return;
    DesktopTrackerState stopped = state();
    stopped.running = false;
    stopped.now = TrackerNow{};
    setState(stopped);
}

QCoro::Task<void> DesktopTrackerNotifier::loadConfig()
{
    Preferences* device = _deps.device;
    if (_deps.fetchConfig) {
        const AliveGuard alive = _alive.guard();
        try {
            auto fetching = _deps.fetchConfig();
            TrackerConfig fetched = co_await std::move(fetching);
            if (!alive.isAlive())
                co_return;
            if (device)
                device->setString(QString::fromLatin1(kTrackerConfigKey), QString::fromStdString(fetched.toJson().dump()));
            _config = std::move(fetched);
            co_return;
        } catch (const std::exception& error) {
            if (!alive.isAlive())
                co_return;
            warnTracker(QStringLiteral("no tracker configuration from the server: ") + QString::fromUtf8(error.what()));
        }
    }
    if (device)
        if (const std::optional<QString> stored = device->getString(QString::fromLatin1(kTrackerConfigKey)))
            if (const std::optional<Json> decoded = parseJson(*stored); decoded && decoded->is_object()) {
                _config = TrackerConfig::fromJson(*decoded);
                co_return;
            }
    _config = TrackerConfig{};
}

QCoro::Task<void> DesktopTrackerNotifier::pause()
{
    DesktopTrackerState next = state();
    next.paused = true;
    setState(next);
    co_await evaluate(_last);
}

QCoro::Task<void> DesktopTrackerNotifier::resume()
{
    DesktopTrackerState next = state();
    next.paused = false;
    setState(next);
    co_await evaluate(_last);
}

QCoro::Task<bool> DesktopTrackerNotifier::stopForQuit()
{
    _quitting = true;
    if (!_run)
        co_return true;
    // The run stays owned here: its last upload may still answer while the process ends.
    co_return co_await _run->stopForQuit();
}

QCoro::Task<void> DesktopTrackerNotifier::shutdownForSignOut()
{
    _quitting = true;
    _pending.reset();
    co_await shutdownRun();
}

void DesktopTrackerNotifier::turnOn(const TrackerJudgements& judgements, const std::optional<TrackerRules>& reviewedRules)
{
    if (reviewedRules)
        _synced.set(QStringLiteral("time-tracker.rules"), reviewedRules->bounded().toJson());
    if (!judgements.isEmpty() && _judged.user()) {
        for (const TrackerJudgements::App& app : judgements.apps)
            _judged.keys().add(trackerAppKey(app.platform, app.id));
        for (const TrackerJudgements::Site& site : judgements.sites)
            _judged.keys().add(trackerSiteKey(site.domain));
        _judged.save(_deps.files);
    }
    Json settings = _synced.value(QStringLiteral("time-tracker.settings"));
    if (!settings.is_object())
        settings = Json::object();
    settings["track"] = true;
    if (reviewedRules)
        settings["reviewedAt"] = formatWireTime(clock().now()).toStdString();
    _synced.set(QStringLiteral("time-tracker.settings"), settings);
    DesktopTrackerState next = state();
    next.paused = false;
    setState(next);
}

void DesktopTrackerNotifier::turnOff()
{
    Json settings = _synced.value(QStringLiteral("time-tracker.settings"));
    if (!settings.is_object())
        settings = Json::object();
    settings["track"] = false;
    _synced.set(QStringLiteral("time-tracker.settings"), settings);
}

void DesktopTrackerNotifier::routed(const QString& path)
{
    _routePath = path;
    if (_run)
        _run->routed(path);
}

void DesktopTrackerNotifier::fillRunDeps(DesktopTrackerRun::Deps& deps)
{
    const AliveGuard alive = _alive.guard();
    _native = deps.native;
    deps.privacy = privacyFor(_synced.value(QStringLiteral("time-tracker.rules")));
    deps.timing = TrackerTiming{}.withConfig(_config);
    deps.agentClis = _config.agentClis;
    const Json settings = _synced.value(QStringLiteral("time-tracker.settings"));
    deps.agentHooks = settings.is_object() && settings.value("agentHooks", Json()) == Json(true);
    if (!deps.classify)
        deps.classify = _deps.classify;
    deps.judged = [this, alive](const TrackerJudgements& judgements, const QSet<QString>& keys) {
        if (alive.isAlive())
            applyJudgements(judgements, keys);
    };
    deps.accessibility = [this, alive](bool granted) {
        if (!alive.isAlive())
            return;
        DesktopTrackerState next = state();
        next.accessibilityMissing = !granted;
        setState(next);
    };
    deps.changed = [this, alive] {
        if (alive.isAlive())
            publish();
    };
    // Whether what a never rule made the details forget is on disk yet; told until it is.
    deps.detailsWritten = [this, alive](bool ok) {
        if (!alive.isAlive() || !_forgetUnwritten)
            return;
        if (ok)
            _forgetUnwritten = false;
        DesktopTrackerState next = state();
        next.forgetProblem = ok ? std::nullopt
                                : std::optional<QString>(QStringLiteral(
                                      "Couldn't remove the earlier window titles of apps you never track from this computer. "
                                      "Tolvik tries again in a few minutes."));
        setState(next);
    };
    if (!deps.uploaded)
        deps.uploaded = [this, alive](const TrackerUploader::Outcome& outcome) {
            if (alive.isAlive())
                noteUploaded(outcome);
        };
    if (!deps.matchFlags)
        deps.matchFlags = [this, alive](std::optional<bool> limited, std::optional<bool> offline) {
            if (alive.isAlive())
                noteMatchFlags(limited, offline);
        };
}

void DesktopTrackerNotifier::publish()
{
    if (!_run || !_run->engine())
        return;
    DesktopTrackerState next = state();
    next.now = _run->engine()->now(clock().now());
    setState(next);
}

void DesktopTrackerNotifier::noteUploaded(const TrackerUploader::Outcome& outcome)
{
    DesktopTrackerState next = state();
    if (outcome.offline)
        next.offline = *outcome.offline;
    if (outcome.syncProblem)
        next.syncProblem = *outcome.syncProblem;
    setState(next);
}

void DesktopTrackerNotifier::noteMatchFlags(std::optional<bool> matchingLimited, std::optional<bool> offline)
{
    DesktopTrackerState next = state();
    if (matchingLimited)
        next.matchingLimited = *matchingLimited;
    if (offline)
        next.offline = *offline;
    setState(next);
}

} // namespace tolvik
