#include "providers/time_tracking/tracker_questions.h"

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
