#include "galleries/tasks/tracker_block_gallery.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/tasks/records/task.h"
#include "providers/time_tracking/desktop_tracker_notifier.h"
#include "providers/time_tracking/tracker_block_window.h"
#include "screens/time_tracking/tracker_block_sheet.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tolvik {
namespace {

const Instant kBlockGalleryT0 = Instant::fromSeconds(1741078800);

Instant blockGalleryAt(int minutes)
{
    return kBlockGalleryT0.plusMicros(qint64(minutes) * 60 * 1000000);
}

// What this computer recorded for the stand-in week's blocks: windows by entry id.
class BlockGalleryTracker final : public TrackerBlockTracker
{
public:
    QHash<QString, std::vector<TrackerLocalWindow>> windows;
    QHash<QString, TrackerRowDetails> details;
    QHash<QString, QString> titles;

    bool recordedHere(const TimeEntry& entry) const override { return windows.contains(entry.id); }
    std::vector<TrackerLocalWindow> windowsOf(const std::vector<TimeEntry>& entries) override
    {
        std::vector<TrackerLocalWindow> out;
        for (const TimeEntry& e : entries)
            for (const auto& w : windows.value(e.id))
                out.push_back(w);
        return out;
    }
    std::vector<TrackerLocalWindow> windowsBetween(std::optional<Instant>, std::optional<Instant>) override { return {}; }
    QHash<QString, TrackerRole> rolesOf(const std::vector<TimeEntry>&, const std::vector<TrackerLocalWindow>& ws) const override
    {
        QHash<QString, TrackerRole> roles;
        if (!ws.empty())
            roles.insert(ws.front().key, TrackerRole::primary);
        if (ws.size() > 2)
            roles.insert(ws[2].key, TrackerRole::secondary);
        return roles;
    }
    TrackerRowDetails rowDetails(const std::vector<TimeEntry>& entries) override
    {
        return entries.empty() ? TrackerRowDetails{} : details.value(entries.front().id);
    }
    std::optional<QString> localTitle(const QString& clientId) const override
    {
        const auto it = titles.constFind(clientId);
        return it == titles.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    QCoro::Task<std::optional<Instant>> cutOpenBlock(QString) override { co_return std::nullopt; }
    QCoro::Task<void> endActivitiesOf(QStringList) override { co_return; }
    void runMoved(const std::vector<TimeEntry>&, bool, const std::optional<QString>&) override {}
    QCoro::Task<void> notedNotWork(TimeEntry) override { co_return; }
    void windowMoved(const TrackerResource&, Instant, bool, const std::optional<QString>&, const std::optional<QString>&,
                     const QStringList&) override
    {
    }
    void setWindowRole(const std::vector<TimeEntry>&, const TrackerLocalWindow&, TrackerRole) override {}
    void forgetTitles(const QStringList&, const QStringList&) override {}
    void neverTrack(const std::optional<QString>&, const QString&, const std::optional<QString>&, TrackerLevel,
                    const std::optional<QString>&) override
    {
    }
};

// The gallery sends nothing: every change answers as a server that did nothing would.
class BlockGalleryStore final : public TrackerBlockStore
{
public:
    QCoro::Task<DeleteResult> deleteTracked(std::vector<TimeEntry>, std::optional<Pieces>) override { co_return DeleteResult{}; }
    QCoro::Task<ReassignResult> reassign(std::vector<TimeEntry>, bool, std::optional<QString>, std::optional<QString>,
                                         std::optional<std::vector<TimeSpan>>) override
    {
        co_return ReassignResult{};
    }
    QCoro::Task<void> undoDelete(QString) override { co_return; }
    QCoro::Task<void> undoReassign(std::vector<ReassignUndo>) override { co_return; }
    QCoro::Task<void> resolveDraft(QString, bool) override { co_return; }
};

TimeEntry blockGalleryEntry(const char* id, int from, int to, std::vector<TrackerApp> apps)
{
    TimeEntry entry;
    entry.id = QString::fromUtf8(id);
    entry.source = QStringLiteral("activity");
    entry.clientId = QStringLiteral("c-") + entry.id;
    entry.startedAt = blockGalleryAt(from);
    entry.endedAt = blockGalleryAt(to);
    entry.running = false;
    entry.minutes = to - from;
    entry.apps = std::move(apps);
    entry.deviceName = QStringLiteral("Studio desktop");
    entry.match = TrackerMatch{};
    return entry;
}

TrackerApp blockGalleryApp(const char* id, const char* name, int from, int to)
{
    TrackerApp app;
    app.appId = QString::fromUtf8(id);
    app.name = QString::fromUtf8(name);
    app.minutes = to - from;
    app.spans = {{blockGalleryAt(from), blockGalleryAt(to)}};
    return app;
}

TrackerLocalWindow blockGalleryWindow(const char* appId, const char* appName, const char* key, std::optional<QString> label,
                                      std::vector<std::pair<QString, std::pair<int, int>>> states)
{
    TrackerLocalWindow window;
    window.appId = QString::fromUtf8(appId);
    window.appName = QString::fromUtf8(appName);
    window.key = QString::fromUtf8(key);
    window.label = std::move(label);
    for (const auto& [state, span] : states)
        window.states.push_back({state, {{blockGalleryAt(span.first), blockGalleryAt(span.second)}}});
    return window;
}

QWidget* blockGalleryCard(const QString& caption, QWidget* body)
{
    auto* card = new QWidget;
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new ThemedLabel(caption, [] { return AppleTypography::bodySmStyle().toFont(); },
                                      [] { return currentTokens().colors.label; }));
    column->addWidget(body);
    return card;
}

} // namespace

TrackerBlockGallery::TrackerBlockGallery(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("trackerBlockGallery"));
    resize(1100, 900);
    auto tracker = std::make_shared<BlockGalleryTracker>();
    auto store = std::make_shared<BlockGalleryStore>();
    TrackerMoveHooks hooks;
    hooks.pick = [](const TimeEntry&) -> QCoro::Task<std::optional<TrackerTaskChoice>> { co_return std::nullopt; };
    hooks.tasks = [] { return QList<Task>{}; };
    hooks.showUndo = [](const QString&, std::function<QCoro::Task<void>()>) {};
    hooks.showMessage = [](const QString&) {};
    hooks.now = [] { return blockGalleryAt(120); };

    const TimeEntry unsorted = blockGalleryEntry(
        "unsorted", 0, 52,
        {blockGalleryApp("code", "Visual Studio Code", 0, 34), blockGalleryApp("firefox", "Firefox", 34, 50),
         blockGalleryApp("slack", "Slack", 50, 52)});
    tracker->windows.insert(QStringLiteral("unsorted"),
                            {blockGalleryWindow("code", "Visual Studio Code", "window|code|tolvik", QStringLiteral("tolvik"),
                                                {{QStringLiteral("tracker_where_rows.cpp - tolvik - Visual Studio Code"), {0, 21}},
                                                 {QStringLiteral("time_entry.h - tolvik - Visual Studio Code"), {21, 30}}}),
                             blockGalleryWindow("code", "Visual Studio Code", "window|code|", std::nullopt,
                                                {{QStringLiteral("Welcome"), {30, 34}}}),
                             blockGalleryWindow("firefox", "Firefox", "window|firefox|docs", QStringLiteral("Qt Documentation"),
                                                {{QStringLiteral("QLayout Class | Qt Widgets - Qt Documentation"), {34, 44}},
                                                 {QStringLiteral("Qt Documentation\nSearch results"), {44, 50}}})});
    tracker->details.insert(QStringLiteral("unsorted"),
                            {{{QStringLiteral("domain:doc.qt.io"), QStringLiteral("firefox")}},
                             {QStringLiteral("doc.qt.io")},
                             {QStringLiteral("Release checklist"), QStringLiteral("Tracker")}});

    TimeEntry draft = blockGalleryEntry("draft", 60, 85, {blockGalleryApp("figma", "Figma", 60, 85)});
    draft.allocations = {TimeAllocation{QStringLiteral("draft-task"), 25, {}, {}}};
    draft.match->reason = QStringLiteral("draft");

    TimeEntry notWork = blockGalleryEntry("not-work", 90, 110, {blockGalleryApp("spotify", "Spotify", 90, 110)});
    notWork.notWork = true;
    notWork.deviceName = QStringLiteral("Travel laptop");

    TimeEntry onTask = blockGalleryEntry("on-task", 120, 160, {blockGalleryApp("terminal", "Terminal", 120, 160)});
    onTask.allocations = {TimeAllocation{QStringLiteral("t-release"), 40, {}, {}}};
    onTask.match->reason = QStringLiteral("jev");
    std::vector<TimeEntry> agents;
    for (const auto& [id, from, to, title] : {std::tuple{"agent-1", 120, 138, "Claude Code \u00B7 tolvik \u00B7 where rows"},
                                              std::tuple{"agent-2", 200, 215, "Claude Code \u00B7 tolvik \u00B7 bench"},
                                              std::tuple{"agent-3", 125, 150, "Codex \u00B7 backend \u00B7 undo tokens"}}) {
        TimeEntry agent = blockGalleryEntry(id, from, to, {});
        agent.source = QStringLiteral("agent");
        agents.push_back(agent);
        tracker->titles.insert(*agent.clientId, QString::fromUtf8(title));
    }

    const auto sheet = [&](TimeEntry entry, std::vector<TimeEntry> beside, std::optional<QString> draftId) {
        auto* details = new TrackerBlockDetails({std::move(entry), {}, std::move(beside), std::move(draftId), [] {}}, tracker,
                                                store, hooks);
        details->setFixedWidth(500);
        return details;
    };

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 24, 24, 24);
    row->setSpacing(32);
    auto* left = new QVBoxLayout;
    left->setSpacing(28);
    left->addWidget(blockGalleryCard(QStringLiteral("Unsorted, recorded here"), sheet(unsorted, {}, std::nullopt)));
    left->addWidget(blockGalleryCard(QStringLiteral("Drafted by Wendo"), sheet(draft, {}, QStringLiteral("draft-task"))));
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->setSpacing(28);
    right->addWidget(blockGalleryCard(QStringLiteral("Not work, from another computer"), sheet(notWork, {}, std::nullopt)));
    right->addWidget(blockGalleryCard(QStringLiteral("On a task, agents beside it"), sheet(onTask, agents, std::nullopt)));
    right->addStretch(1);
    row->addLayout(left);
    row->addLayout(right);
}

} // namespace tolvik
