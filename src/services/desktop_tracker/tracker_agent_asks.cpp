// Coding-agent runs: a block of their own beside the user's stretch, placed by asking the server
// (hook runs) or by what the user works on (the process-only run).
#include "services/desktop_tracker/tracker_agent_asks.h"

#include "services/desktop_tracker/ide_folders.h"
#include "services/desktop_tracker/tracker_engine.h"

#include <QRegularExpression>

namespace tolvik {

namespace {

const QString kProcessRun = QStringLiteral("process");

// Hook texts come from a local program: one line, no control characters, cut to the wire's length.
std::optional<QString> trackerAgentText(const std::optional<QString>& text, qsizetype cut)
{
    if (!text)
        return std::nullopt;
    QString clean;
    clean.reserve(text->size());
    for (const QChar c : *text)
        clean += (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format || c == QChar::LineSeparator
                  || c == QChar::ParagraphSeparator)
                     ? QChar(u' ')
                     : c;
    clean = trackerCap(clean.simplified(), cut);
    if (clean.isEmpty())
        return std::nullopt;
    return clean;
}

} // namespace

const QStringList& trackerTerminalApps()
{
    static const QStringList apps{
        QStringLiteral("windowsterminal"), QStringLiteral("wt.exe"), QStringLiteral("cmd.exe"), QStringLiteral("powershell"),
        QStringLiteral("pwsh"), QStringLiteral("conhost"), QStringLiteral("com.apple.terminal"), QStringLiteral("iterm"),
        QStringLiteral("wezterm"), QStringLiteral("alacritty"), QStringLiteral("warp"), QStringLiteral("kitty"),
        QStringLiteral("ghostty"), QStringLiteral("hyper"), QStringLiteral("tabby"),
        // Linux: the desktop ids of GNOME Terminal, Konsole, XTerm, Tilix, foot and Xfce's terminal, and their
        // window classes.
        QStringLiteral("org.gnome.terminal"), QStringLiteral("gnome-terminal"), QStringLiteral("org.kde.konsole"),
        QStringLiteral("konsole"), QStringLiteral("xterm"), QStringLiteral("com.gexperts.tilix"), QStringLiteral("tilix"),
        QStringLiteral("org.codeberg.dnkl.foot"), QStringLiteral("footclient"),
        QStringLiteral("xfce4-terminal")};
    return apps;
}

bool isTrackerTerminal(const QString& appId, const QString& appName)
{
    const QString text = (appId + QLatin1Char(' ') + appName).toLower();
    if (std::any_of(trackerTerminalApps().begin(), trackerTerminalApps().end(), [&](const QString& part) { return text.contains(part); }))
        return true;
    // foot's class is the bare word, too short to look for inside other names.
    return appId.compare(QStringLiteral("foot"), Qt::CaseInsensitive) == 0;
}

void TrackerEngine::agentStarted(Instant now, const QString& key, const TrackerAgentStart& start)
{
    if (Run* existing = _agents._run(key)) {
        if (!existing->block.endedAt || start.fromProcess)
            return;
        _agents._runs.remove_if([&](const Run& run) { return run.key == key; });
    }
    TrackerBlock block;
    block.clientId = _list.newId();
    block.source = QStringLiteral("agent");
    block.startedAt = now;
    block.lastActiveAt = now;

    if (start.fromProcess) {
        _agents._processAgent = true;
        // While away no process block runs; coming back starts one.
        if (_agents._processDismissed || _spans._away)
            return;
        if (!_agents._agentWindowKey && _spans._front)
            _agents._agentWindowKey = _spans._resourceOf(*_spans._front).key();
        _agents._agentWindowAt = now;
        const std::optional<TrackerDecision> current = currentDecision();
        if (current && !current->notWork && current->taskId) {
            block.taskId = current->taskId;
            block.reason = current->reason.value_or(QStringLiteral("fallback"));
        } else {
            block.reason = QStringLiteral("none");
        }
        block.activity = _spans._stretch && _spans._stretch->activityId ? _spans._stretch->activityId : _list.lastActivityId();
        Run run;
        run.key = kProcessRun;
        run.block = block;
        _agents._runs.push_back(run);
        _spans._onBlock(block);
        return;
    }

    block.terminal = trackerAgentText(start.terminal, 300);
    Run& run = _agents._runs.emplace_back();
    run.key = key;
    run.block = block;
    run.resource = _agents._agentResource(key, start);
    run.undecided = true;
    const QString resourceKey = run.resource->key();
    for (TrackerActivity& activity : _list.all()) {
        if (!activity.agent || activity.ended || !activity.entry(resourceKey))
            continue;
        // The same session seen before.
        activity.own(*run.resource, TrackerRole::primary, true);
        _list.markDirty();
        if (activity.parentId || activity.decision.placed()) {
            _agents._decideRun(run, activity, now);
            return;
        }
        run.candidateId = activity.id;
        break;
    }
    _agents._askAgent(run);
}

void TrackerEngine::agentStopped(Instant now, const QString& key)
{
    if (key == kProcessRun) {
        _agents._processAgent = false;
        _agents._processDismissed = false;
        _agents._agentWindowKey.reset();
    }
    _agents._stopRun(now, key);
}

void TrackerEngine::agentStillRunning(Instant now, bool yes)
{
    Run* run = _agents._run(kProcessRun);
    if (!run || run->block.endedAt)
        return;
    if (yes) {
        _agents._agentWindowAt = now;
        return;
    }
    _agents._processDismissed = true;
    _agents._stopRun(std::max(_agents._agentWindowAt.value_or(now), run->block.startedAt), kProcessRun);
}

TrackerAgentAsks::TrackerAgentAsks(TrackerEngine& engine) : _e(engine) {}

TrackerAgentRun* TrackerAgentAsks::_run(const QString& key)
{
    for (Run& run : _runs)
        if (run.key == key)
            return &run;
    return nullptr;
}

bool TrackerAgentAsks::_anyRunOpen() const
{
    return std::any_of(_runs.begin(), _runs.end(), [](const Run& run) { return !run.block.endedAt; });
}

std::optional<QString> TrackerAgentAsks::_terminalTitle() const
{
    if (!_e._spans._front || _e._spans._front->level != TrackerLevel::track || !_e._spans._front->title)
        return std::nullopt;
    if (isTrackerTerminal(_e._spans._front->appId, _e._spans._front->appName) || isIdeApp(_e._spans._front->appId, _e._spans._front->appName, _e._spans._front->title))
        return _e._spans._front->title;
    return std::nullopt;
}

TrackerResource TrackerAgentAsks::_agentResource(const QString& sessionId, const TrackerAgentStart& start) const
{
    TrackerResource resource;
    resource.kind = TrackerResourceKind::Agent;
    resource.appId = QStringLiteral("claude-code");
    resource.appName = QStringLiteral("Claude Code");
    // The session id is the key's last part: a "|" in it must not read as another part.
    QString context = trackerAgentText(sessionId, 300).value_or(QString());
    context.replace(QLatin1Char('|'), QLatin1Char('_'));
    resource.context = context;
    resource.sessionId = context;
    resource.folder = trackerAgentText(start.folder, 300);
    resource.branch = trackerAgentText(start.branch, 300);
    resource.label = trackerAgentText(start.repo, 300);
    if (!resource.label && resource.folder) {
        const QStringList parts = resource.folder->split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts);
        if (!parts.isEmpty())
            resource.label = parts.last();
    }
    resource.title = trackerAgentText(start.title, 500);
    if (!resource.title)
        resource.title = trackerAgentText(_terminalTitle(), 500);
    return resource;
}

void TrackerAgentAsks::_askAgent(Run& run)
{
    if (!run.resource)
        return;
    TrackerMatchRequest request;
    request.id = _e._list.newId();
    request.resourceKey = run.resource->key();
    request.resource = *run.resource;
    request.activities = _e.openActivities(run.candidateId);
    request.sessionId = run.resource->sessionId;
    request.since = run.block.startedAt;
    request.projectHint = _e._decisions._projectHint;
    run.asking = request.id;
    _matches[request.id] = request;
    _e._decisions._requests.push_back(std::move(request));
}

void TrackerAgentAsks::_agentMatched(const TrackerMatchRequest& request, const std::optional<TrackerMatchAnswer>& answer, Instant now)
{
    Run* found = nullptr;
    for (Run& run : _runs)
        if (run.asking == request.id) {
            found = &run;
            break;
        }
    std::optional<Run> stopped;
    if (!found) {
        const auto it = std::find_if(_stoppedRuns.begin(), _stoppedRuns.end(), [&](const Run& run) { return run.asking == request.id; });
        if (it == _stoppedRuns.end())
            return;
        stopped = std::move(*it);
        _stoppedRuns.erase(it);
        found = &*stopped;
    }
    Run& run = *found;
    run.asking.reset();
    const TrackerDecision decision = answer ? _e._decisions._decisionOf(*answer) : TrackerDecision::undecided();

    if (!run.undecided) {
        TrackerActivity* activity = _e._list.find(run.activityId);
        if (!activity)
            return;
        activity->askedEvidence = answer ? activity->evidence() : 0;
        if (answer && decision.placed() && !activity->decision.placed() && !_e._decisions._refuses(*activity, decision)) {
            activity->decision = decision;
            _e._list.markDirty();
            _moveRun(run, decision, activity->run.size() > 1);
        }
        return;
    }

    TrackerActivity* target = answer ? _e._list.find(answer->activityId) : nullptr;
    TrackerActivity* candidate = _e._list.find(run.candidateId);
    run.candidateId.reset();
    if (!target || target->ended || target->agent) {
        TrackerActivity* activity = candidate && !candidate->ended ? candidate : nullptr;
        if (!activity) {
            activity = &_e._list.newActivity(decision, now, true);
            if (run.resource)
                activity->own(*run.resource, TrackerRole::primary);
        } else if (decision.placed() && !_e._decisions._refuses(*activity, decision)) {
            _e._decisions._placed(*activity, decision, now);
        }
        activity->askedEvidence = answer ? activity->evidence() : 0;
        _decideRun(run, *activity, now);
        return;
    }
    // The agent works on what the user works on.
    if (candidate) {
        _moveRunOf(*candidate, target->decision);
        candidate->ended = true;
        candidate->resources.clear();
        _e._list.markDirty();
    }
    _joinParent(run, *target, now);
}

void TrackerAgentAsks::_joinParent(Run& run, TrackerActivity& parent, Instant now)
{
    TrackerActivity* child = nullptr;
    for (TrackerActivity& activity : _e._list.all())
        if (!activity.ended && activity.parentId == parent.id) {
            child = &activity;
            break;
        }
    if (!child)
        child = &_e._list.newActivity(parent.decision, now, true, parent.id);
    child->decision = parent.decision;
    if (run.resource)
        child->own(*run.resource, TrackerRole::primary);
    child->askedEvidence = child->evidence();
    _decideRun(run, *child, now);
}

void TrackerAgentAsks::_moveRunOf(const TrackerActivity& activity, const TrackerDecision& decision)
{
    if (!decision.placed())
        return;
    const std::optional<QString> entry = activity.lastEntryId();
    if (entry)
        _e._decisions._queueReassign(*entry, decision, true);
}

void TrackerAgentAsks::_decideRun(Run& run, TrackerActivity& activity, Instant now)
{
    const std::optional<QString> last = activity.lastClientId();
    const bool lastOpenElsewhere = last && std::any_of(_runs.begin(), _runs.end(), [&](const Run& other) {
        return &other != &run && other.block.clientId == *last && !other.block.endedAt;
    });
    run.undecided = false;
    run.activityId = activity.id;
    TrackerBlock block;
    block.clientId = run.block.clientId;
    block.source = QStringLiteral("agent");
    block.startedAt = run.block.startedAt;
    block.endedAt = run.block.endedAt;
    block.lastActiveAt = run.block.lastActiveAt;
    block.terminal = run.block.terminal;
    block.taskId = activity.decision.notWork ? std::nullopt : activity.decision.taskId;
    block.notWork = activity.decision.notWork;
    block.reason = activity.decision.placed() ? activity.decision.reason : std::optional<QString>(QStringLiteral("none"));
    block.suggestions = activity.decision.suggestions;
    block.resumedFromClientId = lastOpenElsewhere ? std::nullopt : last;
    block.activity = activity.parentId.value_or(activity.id);
    run.block = block;
    activity.addBlock(block.clientId);
    activity.lastFocus = now;
    _e._list.markDirty();
    _e._spans._onBlock(run.block);
    _noteAgent(run, now);
}

void TrackerAgentAsks::_noteAgent(const Run& run, Instant now)
{
    if (!run.resource)
        return;
    QStringList parts;
    for (const std::optional<QString>& part :
         {std::optional<QString>(run.resource->appName), run.resource->title, run.resource->label, run.resource->branch})
        if (part && !part->isEmpty())
            parts << *part;
    _e._spans._onDetail(run.block.clientId, now, parts.join(QStringLiteral(" · ")), std::nullopt, run.resource->appId);
}

void TrackerAgentAsks::_stopRun(Instant at, const QString& key)
{
    const auto found = std::find_if(_runs.begin(), _runs.end(), [&](const Run& run) { return run.key == key; });
    if (found == _runs.end())
        return;
    Run run = std::move(*found);
    _runs.erase(found);
    if (run.block.endedAt)
        return;
    const Instant end = std::max(at, run.block.startedAt);
    run.block.endedAt = end;
    run.block.lastActiveAt = end;
    if (!run.undecided) {
        _e._spans._onBlock(run.block);
        return;
    }
    TrackerActivity* activity = _e._list.find(run.candidateId);
    if (!activity || activity->ended) {
        activity = &_e._list.newActivity(TrackerDecision::undecided(), at, true);
        if (run.resource)
            activity->own(*run.resource, TrackerRole::primary);
    }
    // _decideRun looks for other open runs; this one is already out of the list.
    _decideRun(run, *activity, at);
    if (run.asking && _matches.contains(*run.asking))
        _stoppedRuns.push_back(std::move(run));
}

void TrackerAgentAsks::_reaskAgentIfDue(Instant now)
{
    if (!_e._decisions._mayAsk(now) || !_matches.empty())
        return;
    for (Run& run : _runs) {
        if (run.undecided || run.block.endedAt || run.asking || !run.resource)
            continue;
        TrackerActivity* activity = _e._list.find(run.activityId);
        if (!activity || !activity->agent || activity->ended || activity->parentId || activity->decision.placed()
            || activity->askedEvidence != 0)
            continue;
        activity->askedEvidence = activity->evidence();
        _askAgent(run);
        return;
    }
}

std::optional<TrackerAgentDeciding> TrackerAgentAsks::_agentDeciding() const
{
    for (const Run& run : _runs)
        if (run.undecided && run.asking && run.resource)
            return TrackerAgentDeciding{run.resource->display(), run.block.startedAt};
    return std::nullopt;
}

std::optional<TrackerAgentAsk> TrackerAgentAsks::_agentAsk(Instant now) const
{
    for (const Run& run : _runs) {
        if (run.key != kProcessRun)
            continue;
        if (run.block.endedAt || run.undecided || !_agentWindowAt || now.microsSince(*_agentWindowAt) < _e._timing.agentQuiet * 1000000)
            return std::nullopt;
        return TrackerAgentAsk{run.block.clientId, *_agentWindowAt};
    }
    return std::nullopt;
}

void TrackerAgentAsks::_moveRun(Run& run, const TrackerDecision& decision, bool wholeRun)
{
    TrackerBlock::Changes changes;
    changes.taskId = decision.taskId;
    changes.clearTask = !decision.taskId;
    changes.notWork = decision.notWork;
    changes.reason = decision.reason.value_or(QStringLiteral("none"));
    changes.suggestions = decision.suggestions;
    run.block = run.block.copyWith(changes);
    if (!run.entryId)
        _e._spans._onBlock(run.block);
    else
        _e._decisions._queueReassign(*run.entryId, decision, wholeRun);
}

} // namespace tolvik
