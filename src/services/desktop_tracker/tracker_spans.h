#pragma once

#include "services/desktop_tracker/tracker_engine_state.h"

#include <deque>
#include <list>
#include <map>

namespace tolvik {

class TrackerEngine;

// What is in front and for how long: the front app and window, the stretch of work and its app
// spans, the recent steps, absences and the held clock. Sends each block through `onBlock`.
// One part of the engine, made and owned by it; the parts reach each other through it.
class TrackerSpans
{
    friend class TrackerEngine;
    friend class TrackerDecisions;
    friend class TrackerAgentAsks;

public:
    TrackerSpans(TrackerEngine& engine, TrackerOnBlock onBlock, TrackerOnDetail onDetail, TrackerAddSpan addSpan,
                 TrackerMoveAfter moveAfter, TrackerPrivacy privacy);
    TrackerSpans(const TrackerSpans&) = delete;
    TrackerSpans& operator=(const TrackerSpans&) = delete;

private:
    using OnBlock = TrackerOnBlock;
    using OnDetail = TrackerOnDetail;
    using AddSpan = TrackerAddSpan;
    using MoveAfter = TrackerMoveAfter;
    using Front = TrackerEngineFront;
    using Stretch = TrackerEngineStretch;
    using AppSpans = TrackerEngineAppSpans;
    using Pending = TrackerEnginePending;
    using Away = TrackerEngineAway;

    TrackerEngine& _e;

    bool _fromFront(const std::optional<QString>& appId) const;
    TrackerLevel _levelOf(const Front& front) const;
    TrackerResource _resourceOf(const Front& front) const;

    // The editor folder a title names, remembered: reading titles is the hottest path of a report.
    std::optional<QString> _folderOf(const QString& appId, const std::optional<QString>& title) const;
    bool _isIde(const QString& appId) const;
    TrackerLevel _resourceLevel(const TrackerResource& resource) const;
    void _refront(Instant at, const std::function<void(Front&)>& change);
    void _hold(const TrackerResource& resource, Instant at);
    void _ensureStretch(Instant at);
    void _continueStretch(Instant at, const std::optional<QString>& resumedFrom, std::optional<Instant> from, bool manual);
    void _closeStretch(Instant at);
    void _openStep(Instant at);
    void _closeStep(Instant at);
    void _noteDetail(const QString& clientId, const TrackerStep& step, Instant at);
    void _goAway(Instant start);
    void _comeBack(Instant at);
    void _closeSpan(Instant at, const std::optional<TrackerResource>& as = std::nullopt);
    static void _joinedSpans(std::vector<TrackerSpan>& spans, TrackerSpan span);
    TrackerBlock _blockOf(const Stretch& stretch, Instant at, std::optional<Instant> end = std::nullopt) const;
    void _emit(Instant at);
    void _send(Stretch& stretch, const TrackerBlock& block);
    void _syncHeld(Instant at);
    void _trimSteps(Instant at);
    TrackerFront _privacyFront(const Front& front) const;

    // The recent steps a question may carry under the present rules.
    std::vector<TrackerStep> _questionSteps(Instant from, Instant now, QStringList* urls) const;

    OnBlock _onBlock;
    OnDetail _onDetail;
    AddSpan _addSpan;
    MoveAfter _moveAfter;
    TrackerPrivacy _privacy;
    std::optional<Front> _front;
    std::optional<Instant> _spanFrom;
    std::optional<Stretch> _stretch;
    std::optional<Front> _beforeOwn;
    std::optional<Front> _ownFront;
    std::optional<Away> _away;
    bool _locked = false;
    bool _mic = false;
    bool _media = false;
    std::optional<Instant> _heardAt;
    std::optional<Instant> _neverSince;
    QStringList _timers;
    QSet<QString> _held;
    std::deque<TrackerStep> _steps;
    std::optional<TrackerStep> _step;
    std::optional<TrackerAwayQuestion> _awayQuestion;
    std::optional<QString> _lastFrontKey;
    bool _windowsSeen = false;
    mutable QHash<QString, std::optional<QString>> _folders;
    mutable QHash<QString, bool> _ideApps;
};

} // namespace tolvik
