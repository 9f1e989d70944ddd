#include "galleries/shell/release_cards_gallery.h"

#include "core/theme/theme_controller.h"
#include "models/release/release_card.h"
#include "models/release/release_flow_cards.h"
#include "providers/features/release_gate_source.h"
#include "utils/time/iso_time.h"
#include "screens/chat/views/transcript/pr_review_message.h"
#include "screens/release/release_card.h"
#include "widgets/release/release_card_details.h"
#include "widgets/release/release_review_card.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvik {

namespace release_gallery_detail {

// A task whose release gate waits for a person who may decide it.
class GalleryWaitingGate final : public ReleaseGateSource
{
public:
    std::optional<QString> releaseGroupWorkspaceId(const QString&) const override { return QStringLiteral("w1"); }
    bool canEditTask(const QString&) const override { return true; }
    std::optional<ReleaseGateState> releaseGate(const QString&) const override
    {
        return ReleaseGateState{QStringLiteral("waiting"), {}};
    }
    void loadGates(const QString&, const QStringList&, const QString&) override {}
    void runGateCommand(const QString&, ReleaseGateCommand, const QString&) override {}
    std::function<void()> subscribe(std::function<void()>) override { return [] {}; }
};

Json galleryReleaseJson()
{
    Json stages = Json::array();
    const char* states[] = {"done", "done", "done", "done", "failed", "pending", "pending", "pending", "pending",
                            "skipped"};
    int i = 0;
    for (const ReleaseStageInfo& info : releaseStageTable()) {
        Json stage{{"key", info.key.toStdString()}, {"state", states[i++]}};
        if (i <= 4)
            stage["at"] = "2026-12-17T08:1" + std::to_string(i) + ":00Z";
        stages.push_back(stage);
    }
    return Json{{"release_card",
                 {{"v", 1},
                  {"sha", "4f2a9c81d0b3e7a6c5d4e3f2a1b0c9d8e7f6a5b4"},
                  {"status", "held"},
                  {"title", "Release 4f2a9c8 · calendar sync"},
                  {"task_id", "task-release"},
                  {"stages", stages},
                  {"stop",
                   {{"stage", "walk"},
                    {"reason", "The invite flow shows a blank page after saving."},
                    {"remedy", "Fix the bug task, then re-run the staging deploy."},
                    {"action", {{"kind", "rerun_deploy"}, {"url", "https://ci.example.com/runs/88"}}}}},
                  {"checks",
                   Json::array({{{"key", "hold"}, {"label", "Hold"}, {"result", "passed"}, {"detail", "staging held"}},
                                {{"key", "walk"}, {"label", "Browser walk"}, {"result", "failed"}},
                                {{"key", "dash0"}, {"label", "Dash0"}, {"result", "pending"}},
                                {{"key", "database"}, {"label", "Database"}, {"result", "not_run"}}})},
                  {"bug_tasks", Json::array({{{"task_id", "bug-1"},
                                              {"title", "Invite page is blank after saving"},
                                              {"evidence", "Walk step 3 of the invite flow"},
                                              {"assignee", "Ann Lee"},
                                              {"ref", "4f2a9c81d0b3"}}})},
                  {"links", Json::array({{{"label", "Walk recording"}, {"url", "https://qa.example.com/walks/12"}},
                                         {{"label", "Dash0 board"}, {"url", "https://dash0.example.com/b/3"}}})},
                  {"in_release",
                   Json::array({{{"kind", "pr"}, {"title", "Calendar sync retries"}, {"state", "done"},
                                 {"local_ci", "local-ci green"}},
                                {{"kind", "test_plan"}, {"title", "Invite flow walk"}, {"state", "failed"},
                                 {"task_id", "bug-1"}},
                                {{"kind", "doc_comment"}, {"title", "Release notes wording"}, {"state", "open"},
                                 {"risk", "low risk"}}})},
                  {"reply", {{"sender", "Wendo"}, {"text", "Held: the invite walk failed."}, {"replies", 3},
                             {"unread", 1}}}}}};
}

ReleaseCardData galleryRelease()
{
    return *ReleaseCardData::fromMetadata(galleryReleaseJson());
}

Json galleryPrSummary(const char* status)
{
    Json executions = Json::array({{{"stage", "fetch_pr"}, {"status", "completed"}, {"summary", "#412 by Ann"}},
                                   {{"stage", "clone_pr"}, {"status", "completed"}},
                                   {{"stage", "summarize_diff"}, {"status", "completed"},
                                    {"summary", "14 files, calendar sync"}},
                                   {{"stage", "detect_risks"}, {"status", "running"}}});
    Json summary{{"id", "agent-task-1"}, {"status", status}, {"tool_executions", executions}};
    if (std::string(status) == "completed") {
        for (const char* key : {"detect_risks", "mine_authorship", "triage_tests", "run_tests", "pick_reviewer",
                                "synthesize"})
            summary["tool_executions"].push_back({{"stage", key}, {"status", "completed"}});
        summary["result_text"] = "**Looks good.** Two notes:\n\n- retry the token refresh once\n- add a test for "
                                 "empty calendars";
    }
    return summary;
}

QWidget* galleryPrReview(const char* status)
{
    PrReviewMessageSources sources;
    const Json summary = galleryPrSummary(status);
    sources.fetch = [summary](QString) -> QCoro::Task<Json> { co_return summary; };
    sources.onReconnect = [](std::function<void()>) { return std::function<void()>([] {}); };
    auto* card = new PrReviewMessage(QStringLiteral("agent-task-1"), sources);
    card->applyAnswer(summary);
    card->setMaximumWidth(480);
    return card;
}

std::unique_ptr<QWidget> galleryPage(int width, int height)
{
    auto page = std::make_unique<QWidget>();
    page->resize(width, height);
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, currentTokens().colors.systemBackground);
    page->setPalette(palette);
    return page;
}

} // namespace release_gallery_detail

std::unique_ptr<QWidget> createReleaseCardsGallery(const QString& look)
{
    namespace d = release_gallery_detail;
    const ReleaseLinkOpener open = [](const QString&) {};
    if (look == QLatin1String("details")) {
        auto page = d::galleryPage(760, 1500);
        page->setObjectName(QStringLiteral("releaseDetailsGallery"));
        auto* column = new QVBoxLayout(page.get());
        column->setContentsMargins(24, 24, 24, 24);
        const Instant now = *parseIsoLenient(u"2026-12-17T09:00:00Z");
        column->addWidget(new ReleaseCardDetails(d::galleryRelease(), nullptr, open, now));
        column->addStretch(1);
        return page;
    }
    auto page = d::galleryPage(900, 1300);
    page->setObjectName(QStringLiteral("releaseCardsGallery"));
    auto* column = new QVBoxLayout(page.get());
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(16);

    ReleaseCardInputs row;
    row.card = d::galleryRelease();
    row.onOpenTask = [] {};
    row.onOpenThread = [] {};
    column->addWidget(new ReleaseCard(row, {nullptr, open, std::make_shared<d::GalleryWaitingGate>()}));

    ReleaseCardInputs anchor = row;
    anchor.isThreadAnchor = true;
    column->addWidget(new ReleaseCard(anchor, {nullptr, open, nullptr}));

    const Json staging{{"release_review",
                        {{"verdict", "failure"},
                         {"sha", "4f2a9c81d0b3e7a6c5d4e3f2a1b0c9d8e7f6a5b4"},
                         {"repo", "tolvik/backend"},
                         {"summary", "The invite flow shows a blank page after saving; the release is held."},
                         {"evidence", Json::array({"https://qa.example.com/walks/12",
                                                   "4f2a9c81d0b3e7a6c5d4e3f2a1b0c9d8e7f6a5b4",
                                                   "Invite walk step 3 failed"})},
                         {"gates", "held"},
                         {"task_id", "task-release"}}}};
    column->addWidget(new ReleaseReviewCard(*ReleaseReviewCardData::fromMetadata(staging), [] {}, open));
    const Json production{{"release_review",
                           {{"verdict", "success"},
                            {"environment", "production"},
                            {"sha", "9c1d2e3f4a5b"},
                            {"evidence", Json::array({"No new error groups in 30 minutes"})},
                            {"gates", "ungated"}}}};
    column->addWidget(new ReleaseReviewCard(*ReleaseReviewCardData::fromMetadata(production), nullptr, open));
    column->addWidget(d::galleryPrReview("running"));
    column->addWidget(d::galleryPrReview("completed"));
    column->addStretch(1);
    return page;
}

} // namespace tolvik
