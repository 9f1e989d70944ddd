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
    if (Run* existing = _agents.runOf(key)) {
        if (!existing->block.endedAt || start.fromProcess)
            return;
        _agents.live.runs.remove_if([&](const Run& run) { return run.key == key; });
    }
    TrackerBlock block;
    block.clientId = _list.newId();
    block.source = QStringLiteral("agent");
    block.startedAt = now;
    block.lastActiveAt = now;

    if (start.fromProcess) {
        _agents.live.processAgent = true;
        // While away no process block runs; coming back starts one.
        if (_agents.live.processDismissed || _spans.live.away)
            return;
        if (!_agents.live.agentWindowKey && _spans.live.front)
            _agents.live.agentWindowKey = _spans.resourceOf(*_spans.live.front).key();
        _agents.live.agentWindowAt = now;
        const std::optional<TrackerDecision> current = currentDecision();
        if (current && !current->notWork && current->taskId) {
            block.taskId = current->taskId;
            block.reason = current->reason.value_or(QStringLiteral("fallback"));
        } else {
            block.reason = QStringLiteral("none");
        }
        block.activity = _spans.live.stretch && _spans.live.stretch->activityId ? _spans.live.stretch->activityId : _list.lastActivityId();
        Run run;
        run.key = kProcessRun;
        run.block = block;
        _agents.live.runs.push_back(run);
        _spans.sendBlock(block);
        return;
    }

    block.terminal = trackerAgentText(start.terminal, 300);
    Run& run = _agents.live.runs.emplace_back();
    run.key = key;
    run.block = block;
    run.resource = _agents.agentResource(key, start);
    run.undecided = true;
    const QString resourceKey = run.resource->key();
    for (TrackerActivity& activity : _list.all()) {
        if (!activity.agent || activity.ended || !activity.entry(resourceKey))
            continue;
        // The same session seen before.
        activity.own(*run.resource, TrackerRole::primary, true);
        _list.markDirty();
        if (activity.parentId || activity.decision.placed()) {
            _agents.decideRun(run, activity, now);
            return;
        }
        run.candidateId = activity.id;
        break;
    }
    _agents.askAgent(run);
}

void TrackerEngine::agentStopped(Instant now, const QString& key)
{
    if (key == kProcessRun) {
        _agents.live.processAgent = false;
        _agents.live.processDismissed = false;
        _agents.live.agentWindowKey.reset();
    }
    _agents.stopRun(now, key);
}

void TrackerEngine::agentStillRunning(Instant now, bool yes)
{
    Run* run = _agents.runOf(kProcessRun);
    if (!run || run->block.endedAt)
        return;
    if (yes) {
        _agents.live.agentWindowAt = now;
        return;
    }
    _agents.live.processDismissed = true;
    _agents.stopRun(std::max(_agents.live.agentWindowAt.value_or(now), run->block.startedAt), kProcessRun);
}

TrackerAgentAsks::TrackerAgentAsks(TrackerParts parts) : _p(parts) {}

TrackerAgentRun* TrackerAgentAsks::runOf(const QString& key)
{
    for (Run& run : live.runs)
        if (run.key == key)
            return &run;
    return nullptr;
}

bool TrackerAgentAsks::anyRunOpen() const
{
    return std::any_of(live.runs.begin(), live.runs.end(), [](const Run& run) { return !run.block.endedAt; });
}

std::optional<QString> TrackerAgentAsks::_terminalTitle() const
{
    if (!_p.spans.live.front || _p.spans.live.front->level != TrackerLevel::track || !_p.spans.live.front->title)
        return std::nullopt;
    if (isTrackerTerminal(_p.spans.live.front->appId, _p.spans.live.front->appName) || isIdeApp(_p.spans.live.front->appId, _p.spans.live.front->appName, _p.spans.live.front->title))
        return _p.spans.live.front->title;
    return std::nullopt;
}

TrackerResource TrackerAgentAsks::agentResource(const QString& sessionId, const TrackerAgentStart& start) const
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

void TrackerAgentAsks::askAgent(Run& run)
{
    if (!run.resource)
        return;
    TrackerMatchRequest request;
    request.id = _p.list.newId();
    request.resourceKey = run.resource->key();
    request.resource = *run.resource;
    request.activities = _p.engine.openActivities(run.candidateId);
    request.sessionId = run.resource->sessionId;
    request.since = run.block.startedAt;
    request.projectHint = _p.decisions.live.projectHint;
    run.asking = request.id;
    live.matches[request.id] = request;
    _p.decisions.live.requests.push_back(std::move(request));
}

void TrackerAgentAsks::agentMatched(const TrackerMatchRequest& request, const std::optional<TrackerMatchAnswer>& answer, Instant now)
{
    Run* found = nullptr;
    for (Run& run : live.runs)
        if (run.asking == request.id) {
            found = &run;
            break;
        }
    std::optional<Run> stopped;
    if (!found) {
        const auto it = std::find_if(live.stoppedRuns.begin(), live.stoppedRuns.end(), [&](const Run& run) { return run.asking == request.id; });
        if (it == live.stoppedRuns.end())
            return;
        stopped = std::move(*it);
        live.stoppedRuns.erase(it);
        found = &*stopped;
    }
    Run& run = *found;
    run.asking.reset();
    const TrackerDecision decision = answer ? _p.decisions.decisionOf(*answer) : TrackerDecision::undecided();

    if (!run.undecided) {
        TrackerActivity* activity = _p.list.find(run.activityId);
        if (!activity)
            return;
        activity->askedEvidence = answer ? activity->evidence() : 0;
        if (answer && decision.placed() && !activity->decision.placed() && !_p.decisions.refuses(*activity, decision)) {
            activity->decision = decision;
            _p.list.markDirty();
            moveRun(run, decision, activity->run.size() > 1);
        }
        return;
    }

    TrackerActivity* target = answer ? _p.list.find(answer->activityId) : nullptr;
    TrackerActivity* candidate = _p.list.find(run.candidateId);
    run.candidateId.reset();
    if (!target || target->ended || target->agent) {
        TrackerActivity* activity = candidate && !candidate->ended ? candidate : nullptr;
        if (!activity) {
            activity = &_p.list.newActivity(decision, now, true);
            if (run.resource)
                activity->own(*run.resource, TrackerRole::primary);
        } else if (decision.placed() && !_p.decisions.refuses(*activity, decision)) {
            _p.decisions.placed(*activity, decision, now);
        }
        activity->askedEvidence = answer ? activity->evidence() : 0;
        decideRun(run, *activity, now);
        return;
    }
    // The agent works on what the user works on.
    if (candidate) {
        _moveRunOf(*candidate, target->decision);
        candidate->ended = true;
        candidate->resources.clear();
        _p.list.markDirty();
    }
    _joinParent(run, *target, now);
}

void TrackerAgentAsks::_joinParent(Run& run, TrackerActivity& parent, Instant now)
{
    TrackerActivity* child = nullptr;
    for (TrackerActivity& activity : _p.list.all())
        if (!activity.ended && activity.parentId == parent.id) {
            child = &activity;
            break;
        }
    if (!child)
        child = &_p.list.newActivity(parent.decision, now, true, parent.id);
    child->decision = parent.decision;
    if (run.resource)
        child->own(*run.resource, TrackerRole::primary);
    child->askedEvidence = child->evidence();
    decideRun(run, *child, now);
}

void TrackerAgentAsks::_moveRunOf(const TrackerActivity& activity, const TrackerDecision& decision)
{
    if (!decision.placed())
        return;
    const std::optional<QString> entry = activity.lastEntryId();
    if (entry)
        _p.decisions.queueReassign(*entry, decision, true);
}

void TrackerAgentAsks::decideRun(Run& run, TrackerActivity& activity, Instant now)
{
    const std::optional<QString> last = activity.lastClientId();
    const bool lastOpenElsewhere = last && std::any_of(live.runs.begin(), live.runs.end(), [&](const Run& other) {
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
    _p.list.markDirty();
    _p.spans.sendBlock(run.block);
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
    _p.spans.tellDetail(run.block.clientId, now, parts.join(QStringLiteral(" · ")), std::nullopt, run.resource->appId);
}

void TrackerAgentAsks::stopRun(Instant at, const QString& key)
{
    const auto found = std::find_if(live.runs.begin(), live.runs.end(), [&](const Run& run) { return run.key == key; });
    if (found == live.runs.end())
        return;
    Run run = std::move(*found);
    live.runs.erase(found);
    if (run.block.endedAt)
        return;
    const Instant end = std::max(at, run.block.startedAt);
    run.block.endedAt = end;
    run.block.lastActiveAt = end;
    if (!run.undecided) {
        _p.spans.sendBlock(run.block);
        return;
    }
    TrackerActivity* activity = _p.list.find(run.candidateId);
    if (!activity || activity->ended) {
        activity = &_p.list.newActivity(TrackerDecision::undecided(), at, true);
        if (run.resource)
            activity->own(*run.resource, TrackerRole::primary);
    }
    // decideRun looks for other open runs; this one is already out of the list.
    decideRun(run, *activity, at);
    if (run.asking && live.matches.contains(*run.asking))
        live.stoppedRuns.push_back(std::move(run));
}

void TrackerAgentAsks::reaskAgentIfDue(Instant now)
{
    if (!_p.decisions.mayAsk(now) || !live.matches.empty())
        return;
    for (Run& run : live.runs) {
        if (run.undecided || run.block.endedAt || run.asking || !run.resource)
            continue;
        TrackerActivity* activity = _p.list.find(run.activityId);
        if (!activity || !activity->agent || activity->ended || activity->parentId || activity->decision.placed()
            || activity->askedEvidence != 0)
            continue;
        activity->askedEvidence = activity->evidence();
        askAgent(run);
        return;
    }
}

std::optional<TrackerAgentDeciding> TrackerAgentAsks::agentDeciding() const
{
    for (const Run& run : live.runs)
        if (run.undecided && run.asking && run.resource)
            return TrackerAgentDeciding{run.resource->display(), run.block.startedAt};
    return std::nullopt;
}

std::optional<TrackerAgentAsk> TrackerAgentAsks::agentAsk(Instant now) const
{
    for (const Run& run : live.runs) {
        if (run.key != kProcessRun)
            continue;
        if (run.block.endedAt || run.undecided || !live.agentWindowAt || now.microsSince(*live.agentWindowAt) < _p.timing.agentQuiet * 1000000)
            return std::nullopt;
        return TrackerAgentAsk{run.block.clientId, *live.agentWindowAt};
    }
    return std::nullopt;
}

void TrackerAgentAsks::moveRun(Run& run, const TrackerDecision& decision, bool wholeRun)
{
    TrackerBlock::Changes changes;
    changes.taskId = decision.taskId;
    changes.clearTask = !decision.taskId;
    changes.notWork = decision.notWork;
    changes.reason = decision.reason.value_or(QStringLiteral("none"));
    changes.suggestions = decision.suggestions;
    run.block = run.block.copyWith(changes);
    if (!run.entryId)
        _p.spans.sendBlock(run.block);
    else
        _p.decisions.queueReassign(*run.entryId, decision, wholeRun);
}

} // namespace tolvik
