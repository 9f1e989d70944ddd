#pragma once

#include "models/time_tracking/tracker_rules.h"
#include "utils/async/alive_token.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace tolvik {

// Asks the server about the apps and sites the user meets, in batches: the
// first request after 5 quiet seconds, then at most one every 5 s and one at
// a time; what the server leaves unanswered is asked again after 1, 2, 4, 8
// and 16 minutes and given up after its sixth send. Each app and site is asked
// about once in the classifier's life. Main thread only.
class TrackerClassifier
{
public:
    using Send = std::function<QCoro::Task<TrackerJudgements>(std::vector<TrackerClassifiedApp> apps, QStringList sites)>;
    // The judgements and the keys they answered ("app:platform|id", "site:domain").
    using Apply = std::function<void(const TrackerJudgements& judgements, const QSet<QString>& answered)>;

    static constexpr qint64 kGapMs = 5'000;
    static constexpr qint64 kRetryBaseMs = 60'000;
    static constexpr qint64 kRetryCapMs = 1'800'000;
    static constexpr int kMostSends = 6;
    static constexpr int kMaxApps = 300;
    static constexpr int kMaxSites = 100;

    TrackerClassifier(Send send, Apply apply, const Clock& clock, Scheduler& scheduler);
    ~TrackerClassifier();
    TrackerClassifier(const TrackerClassifier&) = delete;
    TrackerClassifier& operator=(const TrackerClassifier&) = delete;

    void seenApp(const QString& appId, const QString& appName);
    void seenSite(const QString& domain);
    // Nothing is sent or applied afterwards, not even the answer under way.
    void dispose();

    bool isSending() const { return _sending; }
    int pendingCount() const { return int(_pending.size()); }

private:
    struct Ask
    {
        QString key;
        std::optional<TrackerClassifiedApp> app; // else a site
        QString domain;
        int attempts = 0;
        std::optional<Instant> retryAt;
    };

    void add(Ask ask);
    void schedule();
    void fire();
    QCoro::Task<void> sendTaken(std::vector<Ask> taken);

    Send _send;
    Apply _apply;
    const Clock& _clock;
    Scheduler& _scheduler;
    QString _platform;
    QSet<QString> _seen;
    std::vector<Ask> _pending; // in the order added
    TimerHandle _timer;
    bool _sending = false;
    std::optional<Instant> _lastSent;
    bool _disposed = false;
    AliveToken _alive;
};

// Classifies a long list at once: apps in requests of at most 300, then sites
// in requests of at most 100, one after another. A failing request is logged
// and skipped; the result holds what the others judged.
[[nodiscard]] QCoro::Task<TrackerJudgements> classifyInChunks(TrackerClassifier::Send send,
                                                             std::vector<TrackerClassifiedApp> apps,
                                                             QStringList sites = {});

} // namespace tolvik
