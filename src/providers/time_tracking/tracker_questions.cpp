#include "providers/time_tracking/tracker_questions.h"

#include "models/time_tracking/tracker_view.h"
#include "providers/time_tracking/desktop_tracker_notifier.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <algorithm>

namespace tolvik {

namespace {

const QString kTrackerRefsTooLarge = QStringLiteral(
    "That selection covers too much time to send in one message. Select fewer items, or one of their details, or "
    "move the whole row.");

std::string trackerWireOf(Instant at)
{
    return formatWireTime(at).toStdString();
}

} // namespace

QString trackerClip(const QString& text, int units)
{
    if (text.size() <= units)
        return text;
    const int cut = units > 0 && QChar::isHighSurrogate(text.at(units - 1).unicode()) ? units - 1 : units;
    return text.left(cut);
}

TrackerChipSources TrackerChipSources::of(DesktopTrackerNotifier* tracker)
{
    TrackerChipSources sources;
    if (!tracker)
        return sources;
    sources.titlesOf = [tracker](const QString& clientId) {
        const std::optional<TrackerLocalDetails::Of> details = tracker->localDetails(clientId);
        return details ? details->titles : QStringList{};
    };
    sources.windowsOf = [tracker](const TimeEntry& entry) { return tracker->windowsOf({entry}); };
    return sources;
}

Json trackerChipRef(const TrackerChip& chip, const std::vector<TimeEntry>& week, DesktopTrackerNotifier* tracker)
{
    return trackerChipRef(chip, week, TrackerChipSources::of(tracker));
}

Json trackerChipRef(const TrackerChip& chip, const std::vector<TimeEntry>& week, const TrackerChipSources& sources)
{
    std::vector<TimeEntry> entries;
    for (const TimeEntry& entry : week)
        if (chip.entryIds.contains(entry.id))
            entries.push_back(entry);

    Json ref = Json::object();
    QString appName = trackerClip(chip.appName.value_or(QString()).trimmed(), 120);
    if (appName.isEmpty())
        appName = QStringLiteral("A window");
    ref["app_name"] = appName.toStdString();
    ref["label"] = trackerClip(chip.label.trimmed().isEmpty() ? appName : chip.label, 500).toStdString();
    if (chip.windowKey)
        ref["window_key"] = trackerClip(*chip.windowKey, 500).toStdString();
    if (chip.state)
        ref["state"] = trackerClip(*chip.state, 500).toStdString();

    if (chip.timed) {
        Json ids = Json::array();
        for (qsizetype i = std::max<qsizetype>(0, chip.entryIds.size() - kTrackerRefMaxEntryIds); i < chip.entryIds.size(); ++i)
            ids.push_back(chip.entryIds.at(i).toStdString());
        ref["entry_ids"] = std::move(ids);
        std::stable_sort(entries.begin(), entries.end(),
                         [](const TimeEntry& a, const TimeEntry& b) { return a.startedAt < b.startedAt; });
        Json moves = Json::array();
        for (const TimeEntry& entry : entries) {
            if (entry.running)
                continue;
            std::vector<TimeSpan> spans;
            const std::vector<TrackerLocalWindow> windows =
                sources.windowsOf ? sources.windowsOf(entry) : std::vector<TrackerLocalWindow>{};
            for (const TrackerLocalWindow& window : windows) {
                const bool ours = chip.kind == TrackerChipKind::app ? chip.appName && window.appName == *chip.appName
                                                                     : chip.windowKey && window.key == *chip.windowKey;
                if (!ours)
                    continue;
                const std::optional<QString> state = chip.kind == TrackerChipKind::detail ? chip.state : std::nullopt;
                const std::vector<TimeSpan> found = trackerWindowSpans(window, state);
                spans.insert(spans.end(), found.begin(), found.end());
            }
            spans = trackerMergedSpans(std::move(spans));
            if (spans.empty())
                continue;
            Json list = Json::array();
            for (const TimeSpan& span : spans)
                list.push_back(Json{{"started_at", trackerWireOf(span.start)}, {"ended_at", trackerWireOf(span.end)}});
            moves.push_back(Json{{"entry_id", entry.id.toStdString()}, {"spans", std::move(list)}});
        }
        ref["moves"] = std::move(moves);
        return ref;
    }
    Json ids = Json::array();
    for (const TimeEntry& entry : entries) {
        if (!entry.clientId || !sources.titlesOf)
            continue;
        const QStringList titles = sources.titlesOf(*entry.clientId);
        if (std::any_of(chip.titles.begin(), chip.titles.end(), [&](const QString& title) { return titles.contains(title); }))
            ids.push_back(entry.id.toStdString());
    }
    ref["entry_ids"] = std::move(ids);
    ref["untimed"] = true;
    return ref;
}

namespace {

Json trackerContextWindow(const TrackerLocalWindow& window)
{
    Json details = Json::array();
    for (const TrackerLocalDetails::State& state : window.states) {
        qint64 seconds = 0;
        Json spans = Json::array();
        for (const TrackerSpan& span : state.spans) {
            seconds += std::max<qint64>(0, span.second.seconds() - span.first.seconds());
            spans.push_back(Json::array({trackerWireOf(span.first), trackerWireOf(span.second)}));
        }
        details.push_back(Json{{"state", state.state.toStdString()},
                               {"text", trackerStateText(state.state).toStdString()},
                               {"seconds", seconds},
                               {"spans", std::move(spans)}});
    }
    Json out = Json::object();
    out["app"] = window.appName.toStdString();
    if (window.label)
        out["label"] = window.label->toStdString();
    out["window_key"] = window.key.toStdString();
    out["details"] = std::move(details);
    return out;
}

Json trackerContextBlock(const TrackerDayBlock& block, const TrackerChipSources& sources)
{
    const TimeEntry& entry = block.entry;
    const QStringList taskIds = entry.taskIds();
    Json out = Json::object();
    out["title"] = block.title.toStdString();
    out["task_id"] = taskIds.isEmpty() ? Json() : Json(taskIds.first().toStdString());
    out["unsorted"] = entry.isUnsorted();
    out["not_work"] = entry.notWork;
    out["running"] = entry.running;
    out["started_at"] = trackerWireOf(entry.startedAt);
    if (entry.endedAt)
        out["ended_at"] = trackerWireOf(*entry.endedAt);
    out["minutes"] = entry.minutes;
    Json pieces = Json::array();
    for (const TimeEntry& piece : block.run.empty() ? std::vector<TimeEntry>{entry} : block.run) {
        Json one = Json::object();
        one["entry_id"] = piece.id.toStdString();
        one["running"] = piece.running;
        one["started_at"] = trackerWireOf(piece.startedAt);
        if (piece.endedAt)
            one["ended_at"] = trackerWireOf(*piece.endedAt);
        Json windows = Json::array();
        if (sources.windowsOf)
            for (const TrackerLocalWindow& window : sources.windowsOf(piece))
                windows.push_back(trackerContextWindow(window));
        one["windows"] = std::move(windows);
        pieces.push_back(std::move(one));
    }
    out["blocks"] = std::move(pieces);
    return out;
}

} // namespace

Json trackerTurnContext(const TrackerView& view, const TrackerChipSources& sources, qint64 budgetBytes)
{
    Json now = Json::object();
    now["phase"] = trackerPhaseName(view.now.phase).toStdString();
    now["title"] = view.now.title ? Json(view.now.title->toStdString()) : Json();
    now["task_id"] = view.now.taskId ? Json(view.now.taskId->toStdString()) : Json();
    if (view.now.since)
        now["since"] = trackerWireOf(*view.now.since);
    Json context = Json::object();
    context["now"] = std::move(now);
    if (!view.watching.empty()) {
        Json deciding = Json::array();
        for (const TrackerWatch& watch : view.watching)
            deciding.push_back(Json{{"kind", trackerWatchKindName(watch.kind).toStdString()},
                                    {"what", watch.label.toStdString()},
                                    {"line", watch.line().toStdString()}});
        context["deciding"] = std::move(deciding);
    }
    Json today = Json::array();
    for (const TrackerDayBlock& block : view.today)
        today.push_back(trackerContextBlock(block, sources));
    context["today"] = std::move(today);
    while (qint64(toJsonBytes(context).size()) > budgetBytes && !context["today"].empty())
        context["today"].erase(context["today"].size() - 1);
    return context;
}

std::optional<QString> trackerRefsRefusal(const Json& refs)
{
    if (!refs.is_array())
        return std::nullopt;
    std::size_t spans = 0;
    for (const Json& ref : refs) {
        if (!ref.is_object())
            continue;
        const auto moves = ref.find("moves");
        if (moves != ref.end() && moves->is_array()) {
            if (moves->size() > std::size_t(kTrackerRefMaxMoves))
                return kTrackerRefsTooLarge;
            for (const Json& move : *moves) {
                const auto list = move.is_object() ? move.find("spans") : move.end();
                if (!move.is_object() || list == move.end() || !list->is_array())
                    continue;
                if (list->size() > std::size_t(kTrackerRefMaxMoveSpans))
                    return kTrackerRefsTooLarge;
                spans += list->size();
            }
        }
        const auto untimed = ref.find("untimed");
        const auto ids = ref.find("entry_ids");
        if (untimed != ref.end() && *untimed == Json(true) && ids != ref.end() && ids->is_array() &&
            ids->size() > std::size_t(kTrackerRefMaxUntimedIds))
            return kTrackerRefsTooLarge;
    }
    if (spans > std::size_t(kTrackerRefsMaxSpans))
        return kTrackerRefsTooLarge;
    return std::nullopt;
}

} // namespace tolvik
