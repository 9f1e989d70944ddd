#include "galleries/calls/call_history_gallery.h"

#include "providers/call_log/call_history_notifier.h"
#include "providers/state/state_container.h"
#include "screens/call_log/call_history_lens.h"
#include "providers/state/window_owners.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"
#include "widgets/call_log/calls_with_person_section.h"
#include "widgets/common/overlay_host.h"

#include <QVBoxLayout>

#include <stdexcept>

namespace tolvik {
namespace {

Json callHistoryGalleryRow(Instant now, const char* id, qint64 minutesAgo, Json extra)
{
    const Instant at = now.plusMicros(-minutesAgo * 60 * 1000000);
    Json row = {{"id", id},
                {"session_id", std::string("s-") + id},
                {"caller_id", "noor"},
                {"caller_name", "Noor Haddad"},
                {"chat_room_id", "room-noor"},
                {"chat_room_name", "Noor Haddad"},
                {"chat_room_type", "direct"},
                {"participant_ids", {"noor", "gallery-viewer"}},
                {"created_at", formatWireTime(at).toStdString()}};
    for (const auto& [key, value] : extra.items())
        row[key] = value;
    return row;
}

CallHistoryPage callHistoryGalleryPage(Instant now, CallLensKind kind)
{
    const Json meeting = callHistoryGalleryRow(now,
        "m1", 26 * 60,
        {{"kind", "meeting"}, {"scheduled_call_id", "sc1"}, {"title", "Quarterly planning"},
         {"chat_room_name", "Planning"}, {"chat_room_type", "group"}, {"meeting_status", "completed"},
         {"duration_seconds", 2710}, {"analysis_started", true}, {"analysis_doc_id", "doc-1"}});
    const Json notStarted = callHistoryGalleryRow(now,
        "m2", 50 * 60, {{"kind", "meeting"}, {"scheduled_call_id", "sc2"}, {"title", "Hiring sync"},
                        {"meeting_status", "missed"}, {"session_id", nullptr}});
    const std::vector<Json> calls = {
        callHistoryGalleryRow(now, "c1", 35, {{"status", "ended"}, {"duration_seconds", 61}, {"call_type", "video"}}),
        callHistoryGalleryRow(now, "c2", 3 * 60, {{"status", "missed"}}),
        callHistoryGalleryRow(now, "c3", 28 * 60,
                              {{"status", "ended"}, {"duration_seconds", 59}, {"analysis_status", "no_audio"}}),
        callHistoryGalleryRow(now, "c4", 4 * 24 * 60,
                              {{"status", "ended"}, {"duration_seconds", 754}, {"chat_room_name", "Design"},
                               {"chat_room_type", "group"}, {"caller_name", "Ada Lovelace"}}),
    };
    CallHistoryPage page;
    if (kind != CallLensKind::meetings)
        page.calls = calls;
    if (kind != CallLensKind::calls) {
        page.calls.insert(page.calls.begin() + (kind == CallLensKind::all ? 2 : 0), meeting);
        page.calls.push_back(notStarted);
    }
    if (kind != CallLensKind::meetings)
        page.ongoing = {callHistoryGalleryRow(now, "live", 12, {{"is_active", true}, {"status", "ongoing"},
                                                         {"chat_room_name", "Design"},
                                                         {"chat_room_type", "group"}})};
    return page;
}

class CallHistoryLensGalleryPage final : public QWidget
{
public:
    CallHistoryLensGalleryPage(CallLensKind kind, bool failed)
    {
        setObjectName(QStringLiteral("callHistoryLensGallery"));
        resize(360, 720);
        new OverlayHost(this);
        std::vector<ProviderOverride> overrides;
        overrides.push_back(callHistoryProvider.overrideWith([failed](StateContainer& container) {
            CallHistoryPorts ports;
            const Instant now = windowClock(container).now();
            ports.read = [failed, now](CallLensKind lens, std::optional<CallHistoryCursor>) -> QCoro::Task<CallHistoryPage> {
                if (failed)
                    throw std::runtime_error("offline");
                co_return callHistoryGalleryPage(now, lens);
            };
            return std::make_unique<CallHistoryNotifier>(std::move(ports), windowScheduler(container));
        }));
        _scope = std::make_unique<StateContainer>(_root, std::move(overrides));
        _scope->read(callHistoryProvider).setKind(kind);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 8, 0, 0);
        column->addWidget(new CallHistoryLens(*_scope, {}, this));
    }

private:
    StateContainer _root;
    std::unique_ptr<StateContainer> _scope;
};

} // namespace

std::unique_ptr<QWidget> createCallHistoryLensGallery(CallLensKind kind, bool failed)
{
    return std::make_unique<CallHistoryLensGalleryPage>(kind, failed);
}

std::unique_ptr<QWidget> createCallsWithPersonGallery()
{
    auto page = std::make_unique<QWidget>();
    page->setObjectName(QStringLiteral("callsWithPersonGallery"));
    page->resize(320, 360);
    auto* column = new QVBoxLayout(page.get());
    column->setContentsMargins(16, 16, 16, 16);
    auto* section = new CallsWithPersonSection(QStringLiteral("noor"), {}, page.get());
    QList<CallHistory> entries;
    // A fixed day: the section shows dates, not day names.
    for (Json row : callHistoryGalleryPage(Instant::fromSeconds(1767182400), CallLensKind::all).calls) {
        // A declined call reads as missed here.
        if (row.value("status", std::string()) == "missed")
            row["status"] = "declined";
        if (std::optional<CallHistory> entry = CallHistory::fromSessionRow(row))
            entries.append(*entry);
    }
    section->setEntries(entries);
    column->addWidget(section);
    auto* empty = new CallsWithPersonSection(QStringLiteral("nobody"), {}, page.get());
    empty->setEntries(entries);
    column->addWidget(empty);
    column->addStretch(1);
    return page;
}

} // namespace tolvik
