#include "services/desktop_tracker/tracker_classifier.h"

#include "platform/wire_platform.h"
#include "services/desktop_tracker/tracker_privacy.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <algorithm>
#include <memory>

namespace tolvik {

namespace {

QString classifiedAppKey(const TrackerClassifiedApp& app)
{
    return TrackerPrivacy::appKey(app.platform, app.id);
}

void logClassifyFailure(const std::exception_ptr& error)
{
    if (const auto* failure = failureAs<std::exception>(error))
        qCWarning(logCategory("tracker")).noquote() << "[Tracker]" << failure->what();
    else
        logStoredFailure(logCategory("tracker"), "[Tracker] classify", error);
}

} // namespace

TrackerClassifier::TrackerClassifier(Send send, Apply apply, const Clock& clock, Scheduler& scheduler)
    : _send(std::move(send))
    , _apply(std::move(apply))
    , _clock(clock)
    , _scheduler(scheduler)
    , _platform(QString::fromLatin1(kWirePlatform))
{
}

TrackerClassifier::~TrackerClassifier()
{
    dispose();
    _alive.invalidate();
}

void TrackerClassifier::seenApp(const QString& appId, const QString& appName)
{
    TrackerClassifiedApp app{appId, appName, _platform};
    Ask ask;
    ask.key = classifiedAppKey(app);
    ask.app = std::move(app);
    add(std::move(ask));
}

void TrackerClassifier::seenSite(const QString& domain)
{
    Ask ask;
    ask.domain = domain.toLower();
    ask.key = TrackerPrivacy::siteKey(ask.domain);
    add(std::move(ask));
}

void TrackerClassifier::dispose()
{
    _disposed = true;
    _timer.cancel();
    _pending.clear();
}

void TrackerClassifier::add(Ask ask)
{
    if (_disposed || _seen.contains(ask.key))
        return;
    _seen.insert(ask.key);
    _pending.push_back(std::move(ask));
    schedule();
}

void TrackerClassifier::schedule()
{
    if (_disposed || _sending || _pending.empty())
        return;
    const Instant now = _clock.now();
    Instant earliest = _lastSent ? _lastSent->plusMillis(kGapMs) : now;
    Instant soonest = _pending.front().retryAt.value_or(now);
    for (const Ask& ask : _pending)
        soonest = std::min(soonest, ask.retryAt.value_or(now));
    earliest = std::max(earliest, soonest);
    // Until the first request each new key waits for 5 quiet seconds.
    if (!_lastSent)
        earliest = std::max(earliest, now.plusMillis(kGapMs));
    _timer.cancel();
    const AliveGuard alive = _alive.guard();
    _timer = _scheduler.singleShot(std::max<qint64>(0, earliest.millisSince(now)), [this, alive] {
        if (alive)
            fire();
    });
}

void TrackerClassifier::fire()
{
    _timer = TimerHandle();
    if (_disposed || _sending)
        return;
    const Instant now = _clock.now();
    std::vector<Ask> taken;
    std::vector<Ask> kept;
    int apps = 0;
    int sites = 0;
    for (Ask& ask : _pending) {
        const bool due = !ask.retryAt || *ask.retryAt <= now;
        if (due && ask.app && apps < kMaxApps) {
            ++apps;
            taken.push_back(std::move(ask));
        } else if (due && !ask.app && sites < kMaxSites) {
            ++sites;
            taken.push_back(std::move(ask));
        } else {
            kept.push_back(std::move(ask));
        }
    }
    _pending = std::move(kept);
    if (taken.empty()) {
        schedule();
        return;
    }
    _sending = true;
    _lastSent = now;
    spawn(sendTaken(std::move(taken)), "classifying tracked apps and sites");
}

QCoro::Task<void> TrackerClassifier::sendTaken(std::vector<Ask> taken)
{
    std::vector<TrackerClassifiedApp> apps;
    QStringList sites;
    for (const Ask& ask : taken) {
        if (ask.app)
            apps.push_back(*ask.app);
        else
            sites.append(ask.domain);
    }
    // The frame keeps its own send: the classifier may be gone before the answer.
    const auto send = std::make_shared<Send>(_send);
    const AliveGuard alive = _alive.guard();
    std::optional<TrackerJudgements> answer;
    try {
        answer = co_await (*send)(std::move(apps), std::move(sites));
    } catch (...) {
        // A failed request answers nothing; its keys wait for their retry.
        logClassifyFailure(std::current_exception());
    }
    if (!alive)
        co_return;
    _sending = false;
    if (_disposed)
        co_return;
    QSet<QString> answered;
    if (answer) {
        for (const TrackerJudgements::App& app : answer->apps)
            answered.insert(TrackerPrivacy::appKey(app.platform, app.id));
        for (const TrackerJudgements::Site& site : answer->sites)
            answered.insert(TrackerPrivacy::siteKey(site.domain));
    }
    const Instant now = _clock.now();
    for (Ask& ask : taken) {
        if (answered.contains(ask.key))
            continue;
        ++ask.attempts;
        if (ask.attempts >= kMostSends)
            continue;
        const qint64 waitMs = std::min(kRetryCapMs, kRetryBaseMs << (ask.attempts - 1));
        ask.retryAt = now.plusMillis(waitMs);
        _pending.push_back(std::move(ask));
    }
    if (answer && !answered.isEmpty() && _apply)
        _apply(*answer, answered);
    if (alive)
        schedule();
}

QCoro::Task<TrackerJudgements> classifyInChunks(TrackerClassifier::Send send, std::vector<TrackerClassifiedApp> apps,
                                                QStringList sites)
{
    TrackerJudgements all;
    const auto collect = [&all](const TrackerJudgements& judged) {
        all.apps.insert(all.apps.end(), judged.apps.begin(), judged.apps.end());
        all.sites.insert(all.sites.end(), judged.sites.begin(), judged.sites.end());
    };
    for (std::size_t from = 0; from < apps.size(); from += TrackerClassifier::kMaxApps) {
        const auto end = apps.begin() + qsizetype(std::min(apps.size(), from + TrackerClassifier::kMaxApps));
        std::vector<TrackerClassifiedApp> chunk(apps.begin() + qsizetype(from), end);
        try {
            collect(co_await send(std::move(chunk), QStringList()));
        } catch (...) {
            logClassifyFailure(std::current_exception());
        }
    }
    for (qsizetype from = 0; from < sites.size(); from += TrackerClassifier::kMaxSites) {
        QStringList chunk = sites.mid(from, TrackerClassifier::kMaxSites);
        try {
            collect(co_await send({}, std::move(chunk)));
        } catch (...) {
            logClassifyFailure(std::current_exception());
        }
    }
    co_return all;
}

} // namespace tolvik
