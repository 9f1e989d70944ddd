#pragma once

#include "services/desktop_tracker/tracker_engine_state.h"

namespace tolvik {

// What is in front and for how long: the front app and window, the stretch of work and its app
// spans, the recent steps, absences and the held clock. Sends each block through `onBlock`.
// One part of the engine, made and owned by it; it reaches the other parts through `TrackerParts`.
class TrackerSpans
{
public:
    using Front = TrackerEngineFront;
    using Stretch = TrackerEngineStretch;

    TrackerSpans(TrackerParts parts, TrackerOnBlock onBlock, TrackerOnDetail onDetail, TrackerAddSpan addSpan,
                 TrackerMoveAfter moveAfter, TrackerPrivacy privacy);
    TrackerSpans(const TrackerSpans&) = delete;
    TrackerSpans& operator=(const TrackerSpans&) = delete;

    bool fromFront(const std::optional<QString>& appId) const;
    TrackerLevel levelOf(const Front& front) const;
    TrackerResource resourceOf(const Front& front) const;

    // The editor folder a title names, remembered: reading titles is the hottest path of a report.
    std::optional<QString> folderOf(const QString& appId, const std::optional<QString>& title) const;
    TrackerLevel resourceLevel(const TrackerResource& resource) const;
    void refront(Instant at, const std::function<void(Front&)>& change);
    // What follows a change of what is in front: the never rules, the stretch, the settling resource.
    void afterFront(Instant at);
    void hold(const TrackerResource& resource, Instant at);
    void ensureStretch(Instant at);
    void continueStretch(Instant at, const std::optional<QString>& resumedFrom, std::optional<Instant> from, bool manual);
    void closeStretch(Instant at);
    void openStep(Instant at);
    void closeStep(Instant at);
    void noteDetail(const QString& clientId, const TrackerStep& step, Instant at);
    void goAway(Instant start);
    void comeBack(Instant at);
    void closeSpan(Instant at, const std::optional<TrackerResource>& as = std::nullopt);
    TrackerBlock blockOf(const Stretch& stretch, Instant at, std::optional<Instant> end = std::nullopt) const;
    void emitBlock(Instant at);
    void send(Stretch& stretch, const TrackerBlock& block);
    void syncHeld(Instant at);
    void trimSteps(Instant at);
    TrackerFront privacyFront(const Front& front) const;

    // The recent steps a question may carry under the present rules.
    std::vector<TrackerStep> questionSteps(Instant from, Instant now, QStringList* urls) const;

    // The outside, reached only through the engine's callbacks.
    void sendBlock(const TrackerBlock& block) { _onBlock(block); }
    void tellDetail(const QString& clientId, Instant at, const std::optional<QString>& title,
                    const std::optional<QString>& domain, const QString& appId)
    {
        _onDetail(clientId, at, title, domain, appId);
    }
    void moveAfter(const QString& fromClientId, const QString& toClientId, Instant at) { _moveAfter(fromClientId, toClientId, at); }

    TrackerSpansLive live;

private:
    using AppSpans = TrackerEngineAppSpans;
    using Pending = TrackerEnginePending;
    using Away = TrackerEngineAway;

    bool _isIde(const QString& appId) const;
    static void _joinedSpans(std::vector<TrackerSpan>& spans, TrackerSpan span);

    TrackerParts _p;
    TrackerOnBlock _onBlock;
    TrackerOnDetail _onDetail;
    TrackerAddSpan _addSpan;
    TrackerMoveAfter _moveAfter;
    mutable QHash<QString, std::optional<QString>> _folders;
    mutable QHash<QString, bool> _ideApps;
};

} // namespace tolvik
