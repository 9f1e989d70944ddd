#include "providers/time_tracking/tracker_where_rows.h"

#include "models/time_tracking/time_run.h"
#include "services/desktop_tracker/ide_folders.h"

#include <algorithm>

namespace tolvik {

namespace {

const QString kDot = QStringLiteral(" \u00B7 ");

// An insertion-ordered map, small enough that a linear look-up is cheaper than hashing twice.
template <typename K, typename V>
struct WhereOrdered
{
    std::vector<std::pair<K, V>> items;
    V& at(const K& key)
    {
        for (auto& item : items)
            if (item.first == key)
                return item.second;
        items.emplace_back(key, V{});
        return items.back().second;
    }
};

using WhereFolders = WhereOrdered<std::optional<QString>, QStringList>;

std::vector<TimeSpan> whereStateSpans(const TrackerLocalDetails::State& state)
{
    std::vector<TimeSpan> spans;
    spans.reserve(state.spans.size());
    for (const auto& [start, end] : state.spans)
        spans.push_back({start, end});
    return spans;
}

qint64 whereWindowSeconds(const TrackerLocalWindow& window, const std::optional<QString>& state = std::nullopt)
{
    return trackerSpanSeconds(trackerWindowSpans(window, state));
}

} // namespace

QString trackerMoveKey(const TrackerHeldWindow& held)
{
    if (!held.state)
        return QStringLiteral("w:") + held.window.key;
    return QStringLiteral("s:") + held.window.key + QLatin1Char('|') + *held.state;
}

std::vector<TimeSpan> trackerMergedSpans(std::vector<TimeSpan> spans)
{
    std::stable_sort(spans.begin(), spans.end(), [](const TimeSpan& a, const TimeSpan& b) { return a.start < b.start; });
    std::vector<TimeSpan> merged;
    merged.reserve(spans.size());
    for (const TimeSpan& span : spans) {
        if (merged.empty() || span.start > merged.back().end)
            merged.push_back(span);
        else
            merged.back().end = std::max(merged.back().end, span.end);
    }
    return merged;
}

qint64 trackerSpanSeconds(const std::vector<TimeSpan>& spans)
{
    qint64 seconds = 0;
    for (const TimeSpan& span : spans)
        seconds += (span.end.micros() - span.start.micros()) / 1000000;
    return seconds;
}

std::vector<TimeSpan> trackerWindowSpans(const TrackerLocalWindow& window, const std::optional<QString>& state)
{
    std::vector<TimeSpan> spans;
    for (const auto& s : window.states) {
        if (state && s.state != *state)
            continue;
        const auto these = whereStateSpans(s);
        spans.insert(spans.end(), these.begin(), these.end());
    }
    return trackerMergedSpans(std::move(spans));
}

QString trackerStateText(const QString& state)
{
    QStringList lines;
    for (const QString& line : state.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines.append(trimmed);
    }
    return lines.join(kDot);
}

QString trackerDetailText(const QString& text, const QString& label)
{
    const QStringList parts = text.split(QLatin1Char('\n'));
    QString head = parts.value(0).trimmed();
    const QString tail = parts.size() > 1 ? parts.at(1).trimmed() : QString();
    if (!label.isEmpty()) {
        for (const QString& dash : {QStringLiteral(" - "), QStringLiteral(" \u2014 ")}) {
            const qsizetype at = head.indexOf(dash + label);
            if (at > 0) {
                head = head.left(at).trimmed();
                break;
            }
        }
    }
    QStringList shown;
    if (!head.isEmpty())
        shown.append(head);
    if (!tail.isEmpty())
        shown.append(tail);
    return shown.join(kDot);
}

std::optional<TrackerHeldWindow> TrackerWhereRow::held() const
{
    if (!window)
        return std::nullopt;
    return TrackerHeldWindow{state, *window};
}

std::vector<TrackerWhereRow> trackerWhereRows(const TrackerWhereInput& input)
{
    const auto& apps = input.apps;
    const auto& windows = input.windows;

    QStringList names;
    for (const TrackerApp& app : apps)
        if (!names.contains(app.name))
            names.append(app.name);
    for (const TrackerLocalWindow& window : windows)
        if (!names.contains(window.appName))
            names.append(window.appName);

    QSet<QString> known;
    for (const TrackerLocalWindow& window : windows) {
        if (window.label)
            known.insert(*window.label);
        for (const auto& state : window.states)
            known.insert(state.state.section(QLatin1Char('\n'), 0, 0).trimmed());
    }

    const auto nameOf = [&](const std::optional<QString>& id) -> std::optional<QString> {
        if (!id)
            return std::nullopt;
        for (const TrackerApp& app : apps)
            if (app.appId && app.appId->compare(*id, Qt::CaseInsensitive) == 0)
                return app.name;
        for (const TrackerLocalWindow& window : windows)
            if (window.appId.compare(*id, Qt::CaseInsensitive) == 0)
                return window.appName;
        return std::nullopt;
    };
    // The id an app name stands for: its first entry app's, else its first window's.
    QHash<QString, QString> idOfName;
    QSet<QString> seenNames;
    for (const TrackerApp& app : apps) {
        if (seenNames.contains(app.name))
            continue;
        seenNames.insert(app.name);
        if (app.appId)
            idOfName.insert(app.name, *app.appId);
    }
    for (const TrackerLocalWindow& window : windows)
        if (!idOfName.contains(window.appName))
            idOfName.insert(window.appName, window.appId);
    const auto folderIn = [&](const QString& appName, const QString& title) -> std::optional<QString> {
        const QString id = idOfName.value(appName);
        if (!isIdeApp(id, appName, title))
            return std::nullopt;
        return ideFolderFromTitle(id, title, appName);
    };
    const auto detailApp = [&](const QString& key) -> std::optional<QString> {
        const auto it = input.detailApps.constFind(key);
        return it == input.detailApps.constEnd() ? std::nullopt : std::optional<QString>(*it);
    };

    WhereOrdered<QString, WhereFolders> groups;
    QStringList unplaced;
    for (const QString& recorded : input.titles) {
        const QString title = recorded.trimmed();
        if (title.isEmpty() || title == QLatin1String("Tracker") || known.contains(title))
            continue;
        std::optional<QString> app = nameOf(detailApp(QStringLiteral("title:") + recorded));
        std::optional<QString> folder = app ? folderIn(*app, title) : std::nullopt;
        if (!app) {
            for (const TrackerApp& entryApp : apps) {
                const auto f = folderIn(entryApp.name, title);
                if (f || title == entryApp.name || title.endsWith(QStringLiteral(" - ") + entryApp.name)
                    || title.endsWith(QStringLiteral(" \u2014 ") + entryApp.name)) {
                    app = entryApp.name;
                    folder = f;
                    break;
                }
            }
        }
        if (app)
            groups.at(*app).at(folder).append(title);
        else
            unplaced.append(title);
    }
    for (const QString& domain : input.domains) {
        if (known.contains(domain))
            continue;
        const auto app = nameOf(detailApp(QStringLiteral("domain:") + domain));
        if (app)
            groups.at(*app).at(std::nullopt).append(domain);
        else
            unplaced.append(domain);
    }

    std::vector<TrackerWhereRow> rows;
    for (const QString& name : names) {
        std::vector<std::pair<qint64, const TrackerLocalWindow*>> own;
        for (const TrackerLocalWindow& window : windows)
            if (window.appName == name)
                own.emplace_back(whereWindowSeconds(window), &window);
        std::stable_sort(own.begin(), own.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

        std::optional<TrackerApp> merged;
        std::vector<TimeSpan> appSpans;
        qint64 extra = 0;
        for (const TrackerApp& app : apps) {
            if (app.name != name)
                continue;
            merged = merged ? merged->mergedWith(app) : app;
            appSpans.insert(appSpans.end(), app.spans.begin(), app.spans.end());
            if (app.spans.empty())
                extra += 60 * app.minutes;
        }
        std::vector<TimeSpan> combined = appSpans;
        for (const auto& [_, window] : own)
            for (const auto& state : window->states) {
                const auto spans = whereStateSpans(state);
                combined.insert(combined.end(), spans.begin(), spans.end());
            }
        const qint64 appSeconds = std::max(trackerSpanSeconds(trackerMergedSpans(appSpans)) + extra,
                                           trackerSpanSeconds(trackerMergedSpans(std::move(combined))));
        rows.push_back({{}, false, 0, name, name, name, merged, nullptr, std::nullopt, appSeconds});

        WhereFolders* folders = nullptr;
        for (auto& [app, f] : groups.items)
            if (app == name)
                folders = &f;

        for (const auto& [windowSeconds, window] : own) {
            const auto shared = std::make_shared<const TrackerLocalWindow>(*window);
            std::vector<std::pair<qint64, QString>> states;
            for (const auto& state : window->states) {
                if (trackerStateText(state.state).isEmpty())
                    continue;
                const qint64 seconds = whereWindowSeconds(*window, state.state);
                if (seconds > 0)
                    states.emplace_back(seconds, state.state);
            }
            std::stable_sort(states.begin(), states.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

            if (!window->label || window->label->isEmpty()) {
                for (const auto& [seconds, state] : states) {
                    const QString text = trackerStateText(state);
                    rows.push_back({{}, false, 1, text, text, name, std::nullopt, shared, state, seconds});
                }
                continue;
            }
            const QString& label = *window->label;
            QStringList taken;
            if (folders) {
                auto& items = folders->items;
                const auto it = std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.first == label; });
                if (it != items.end()) {
                    taken = it->second;
                    items.erase(it);
                }
            }
            if (windowSeconds == 0 && states.empty() && taken.isEmpty())
                continue;
            rows.push_back({{}, false, 1, label, name + kDot + label, name, std::nullopt, shared, std::nullopt, windowSeconds});
            for (const auto& [seconds, state] : states)
                rows.push_back({{}, false, 2, trackerDetailText(state, label), trackerStateText(state), name, std::nullopt, shared, state,
                                seconds});
            for (const QString& title : taken)
                rows.push_back({{title}, false, 2, trackerDetailText(title, label), title, name, std::nullopt, nullptr,
                                std::nullopt});
        }

        if (!folders)
            continue;
        for (const auto& [folder, texts] : folders->items) {
            if (folder) {
                rows.push_back({texts, false, 1, *folder, name + kDot + *folder, name, std::nullopt, nullptr, std::nullopt});
                for (const QString& text : texts)
                    rows.push_back({{text}, false, 2, trackerDetailText(text, *folder), text, name, std::nullopt, nullptr,
                                    std::nullopt});
            } else {
                for (const QString& text : texts)
                    rows.push_back({{text}, false, 1, text, text, name, std::nullopt, nullptr, std::nullopt});
            }
        }
    }

    if (!unplaced.isEmpty()) {
        rows.push_back({{}, true, 0, QStringLiteral("Other"), QStringLiteral("Titles whose app was not noted"),
                        QStringLiteral("Other"), std::nullopt, nullptr, std::nullopt, std::nullopt});
        for (const QString& text : unplaced)
            rows.push_back({{text}, false, 1, text, text, QStringLiteral("A window"), std::nullopt, nullptr, std::nullopt});
    }
    return rows;
}

bool TrackerAgentSession::running() const
{
    return std::any_of(entries.begin(), entries.end(), [](const TimeEntry& e) { return e.running; });
}

std::vector<TrackerAgentSession> trackerAgentSessions(
    const std::vector<TimeEntry>& entries, const std::function<std::optional<QString>(const TimeEntry&)>& titleOf)
{
    std::vector<TrackerAgentSession> sessions;
    for (const TimeRun& run : groupTimeRuns(entries)) {
        std::vector<TimeEntry> members = run.entries();
        members.insert(members.end(), run.agents().begin(), run.agents().end());
        if (members.empty())
            continue;
        QStringList parts;
        if (titleOf) {
            for (const TimeEntry& entry : members) {
                if (const auto title = titleOf(entry)) {
                    parts = title->split(kDot);
                    break;
                }
            }
        }
        QString agent;
        if (!parts.isEmpty()) {
            agent = parts.first();
        } else {
            for (const TimeEntry& entry : members)
                if (entry.match && entry.match->agent) {
                    agent = *entry.match->agent;
                    break;
                }
            if (agent.isEmpty())
                agent = QStringLiteral("Claude Code");
        }
        const QString title = parts.size() < 2 ? agent + QStringLiteral(" session") : parts.mid(1).join(kDot);
        qint64 minutes = 0;
        for (const TimeEntry& entry : members)
            minutes += entry.minutes;
        sessions.push_back({members.front().id, agent, title, minutes, std::move(members)});
    }
    return sessions;
}

} // namespace tolvik
