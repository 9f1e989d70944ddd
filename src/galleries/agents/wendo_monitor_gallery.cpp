#include "galleries/agents/wendo_monitor_gallery.h"

#include "providers/admin/wendo_monitor_providers.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_ai_limit_notifier.h"
#include "screens/settings/ai/wendo_monitor_section.h"
#include "services/admin/wendo_monitor_service.h"
#include "services/backend/backend_api_exception.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"
#include "screens/settings/ai/workspace_ai_limit_section.h"
#include "widgets/ui/text/app_label.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include <stdexcept>

namespace tolvik {

namespace {

std::string wendoGalleryAgo(qint64 minutes)
{
    return formatWireTime(Clock::instance().now().plusMicros(-minutes * 60'000'000)).toStdString();
}

Json wendoGalleryRuns()
{
    return Json::array({
        Json{{"id", "run-1"}, {"status", "completed"}, {"model", "claude-sonnet-4"}, {"feature", "chat_reply"},
             {"latency_ms", 2340}, {"input_tokens", 1820}, {"output_tokens", 412},
             {"prompt", "Summarise the latest messages in General."},
             {"result_text", "Three threads moved: the release, the launch plan and the sync notes."},
             {"created_at", wendoGalleryAgo(12)}},
        Json{{"id", "run-2"}, {"status", "failed"}, {"model", "gpt-4.1-mini"}, {"feature", "agent_task"},
             {"failure_kind", "timeout"}, {"latency_ms", 30000},
             {"error_message", "The model did not answer within 30 s."}, {"created_at", wendoGalleryAgo(40)}},
        Json{{"id", "run-3"}, {"status", "running"}, {"model", "claude-sonnet-4"}, {"feature", "document_draft"},
             {"created_at", wendoGalleryAgo(2)}},
        Json{{"id", "run-4"}, {"status", "queued"}, {"feature", "summarise_thread"}, {"latency_ms", 450},
             {"created_at", wendoGalleryAgo(90)}},
    });
}

// Answers from memory; nothing is sent.
class WendoMonitorGalleryService final : public WendoMonitorService
{
public:
    QCoro::Task<WendoSummary> getSummary(int) override
    {
        co_return WendoSummary::fromJson(Json{{"total", 128}, {"completed", 117}, {"failed", 9}, {"running", 2},
                                              {"success_rate", 0.914}, {"failure_rate", 0.0703},
                                              {"latency_ms", {{"p50", 1210}, {"p95", 4870}, {"p99", 9020}, {"count", 126}}},
                                              {"cost_usd", 3.4812}, {"truncated", true}});
    }
    QCoro::Task<QList<WendoRun>> getRuns(std::optional<QString>, int) override
    {
        co_return wendoRunsFromReply(Json{{"runs", wendoGalleryRuns()}});
    }
    QCoro::Task<WendoRun> getRunDetail(QString runId) override
    {
        for (const Json& run : wendoGalleryRuns()) {
            if (run["id"] == runId.toStdString())
                co_return WendoRun::fromJson(run);
        }
        throw std::runtime_error("No such run.");
    }
    QCoro::Task<QList<ByModelRow>> getByModel(int) override
    {
        co_return byModelRowsFromReply(Json{
            {"models", Json::array({Json{{"model", "claude-sonnet-4"}, {"runs", 84}, {"success_rate", 0.952},
                                         {"latency_ms", {{"p95", 5210}}}, {"cost_usd", 2.91}},
                                    Json{{"model", "gpt-4.1-mini"}, {"runs", 44}, {"success_rate", 0.841},
                                         {"latency_ms", {{"p95", 980}}}, {"cost_usd", 0.57}}})}});
    }
    QCoro::Task<UserUsage> getUserUsage() override
    {
        co_return UserUsage::fromJson(Json{
            {"cap_default", 300},
            {"users", Json::array({Json{{"user_id", "gallery-me"}, {"user_name", "Demo User"}, {"spent_inr", 412.5},
                                        {"cap_inr", 300}, {"over_cap", true}},
                                   Json{{"user_id", "gallery-ada"}, {"user_name", "Ada Lind"}, {"spent_inr", 318},
                                        {"cap_inr", 500}, {"override", 500}},
                                   Json{{"user_id", "4f1c9a7e22b0"}, {"user_name", ""}, {"spent_inr", 12.25},
                                        {"cap_inr", 300}}})}});
    }
    QCoro::Task<UserUsageRow> setUserCapOverride(QString userId, double cap) override
    {
        co_return UserUsageRow::fromJson(Json{{"user_id", userId.toStdString()}, {"cap_inr", cap}, {"override", cap}});
    }
    QCoro::Task<GlobalLimit> getGlobalLimit() override
    {
        co_return GlobalLimit::fromJson(Json{{"month", "2026-12"}, {"spent", 20480.4}, {"cap", 20000},
                                             {"base_cap", 20000}, {"enabled", true}, {"tripped", true}});
    }
    QCoro::Task<GlobalLimit> setGlobalLimit(qint64 cap) override
    {
        co_return GlobalLimit::fromJson(Json{{"month", "2026-12"}, {"cap", cap}, {"enabled", true}});
    }
};

QCoro::Task<WorkspaceAiLimit> workspaceAiGalleryRecord(QString workspaceId)
{
    if (workspaceId == u"gallery-open")
        co_return WorkspaceAiLimit::fromJson(Json{{"workspace_id", "gallery-open"}, {"spent_inr", 5.5}});
    if (workspaceId == u"gallery-failed")
        throw std::runtime_error("Something went wrong. Please try again.");
    co_return WorkspaceAiLimit::fromJson(Json{
        {"workspace_id", "gallery-capped"}, {"month", "2026-12"}, {"spent_inr", 5120.4}, {"cap_inr", 5000},
        {"ceiling_inr", 5000}, {"limit_inr", nullptr}, {"ceiling_binds", true}, {"tripped", true},
        {"breakdown",
         {{"teams", Json::array({Json{{"id", "g1"}, {"name", "Design"}, {"spent_inr", 2640}},
                                 Json{{"id", "g2"}, {"spent_inr", 810}}})},
          {"people", Json::array({Json{{"id", "p1"}, {"name", "Ada Lind"}, {"spent_inr", 1900}},
                                  Json{{"id", "p2"}, {"name", "Noor Haddad"}, {"spent_inr", 1200}}})},
          {"other_people_inr", 2020.4},
          {"embeds", Json::array({Json{{"id", "e1"}, {"name", "Help centre"}, {"spent_inr", 57.9}}})}}}});
}

} // namespace

WendoMonitorGallery::WendoMonitorGallery(const QString& tab, QWidget* parent)
    : QWidget(parent), _service(std::make_unique<WendoMonitorGalleryService>()), _root(std::make_unique<StateContainer>())
{
    setObjectName(QStringLiteral("wendoMonitorGallery"));
    resize(900, 760);
    _root->read(wendoMonitorServiceProvider).setState(_service.get());
    if (tab == u"runs")
        _root->read(wendoExpandedRunProvider).setState(QStringLiteral("run-2"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    auto* section = new WendoMonitorSection(*_root, this);
    page->addWidget(section);
    section->selectTab(tab == u"runs" ? 1 : tab == u"limits" ? 2 : 0);
}

WendoMonitorGallery::~WendoMonitorGallery() = default;

WorkspaceAiLimitGallery::WorkspaceAiLimitGallery(QWidget* parent)
    : QWidget(parent), _root(std::make_unique<StateContainer>())
{
    setObjectName(QStringLiteral("workspaceAiLimitGallery"));
    resize(640, 1180);
    std::vector<ProviderOverride> overrides;
    overrides.push_back(workspaceAiLimitProvider.overrideWith([](StateContainer&) {
        WorkspaceAiLimitNotifier::Deps deps;
        deps.onConnect = [](std::function<void()>) { return std::function<void()>([] {}); };
        deps.get = &workspaceAiGalleryRecord;
        deps.patch = [](QString workspaceId, std::optional<double> limit) -> QCoro::Task<WorkspaceAiLimit> {
            QCoro::Task<WorkspaceAiLimit> reading = workspaceAiGalleryRecord(workspaceId);
            const WorkspaceAiLimit record = co_await std::move(reading);
            co_return record.withLimit(limit);
        };
        return std::make_unique<WorkspaceAiLimitNotifier>(std::move(deps));
    }));
    _scope = std::make_unique<StateContainer>(*_root, std::move(overrides));
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* inside = new QWidget;
    auto* column = new QVBoxLayout(inside);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(24);
    for (const char* id : {"gallery-capped", "gallery-open", "gallery-failed"}) {
        auto* header = new SectionLabel(QStringLiteral("AI LIMIT"), SectionLabelDensity::panel, std::nullopt);
        column->addWidget(new WorkspaceAiLimitSection(*_scope, QString::fromLatin1(id), header));
    }
    column->addStretch(1);
    scroll->setWidget(inside);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(scroll);
}

WorkspaceAiLimitGallery::~WorkspaceAiLimitGallery() = default;

} // namespace tolvik
