#include "widgets/release/release_card_details.h"

#include "models/release/release_card.h"
#include "widgets/chat/threads/thread_row_view.h"
#include "utils/time/iso_time.h"
#include "utils/json/json.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QLabel>

namespace tolvik {

namespace {

const Instant kDetailsNow = *parseIsoLenient(u"2026-12-17T09:00:00Z");

ReleaseCardData detailsRelease(const Json& extra)
{
    Json card{{"v", 1},
              {"sha", "0123456789abcdef0123456789abcdef01234567"},
              {"status", "held"},
              {"stages", Json::array({{{"key", "merged"}, {"state", "done"}, {"at", "2026-12-17T08:00:00Z"}},
                                      {{"key", "deploy_staging"}, {"state", "failed"}},
                                      {{"key", "plan"}, {"state", "current"}},
                                      {{"key", "watch"}, {"state", "skipped"}}})},
              {"checks", Json::array({{{"key", "walk"}, {"label", "Browser walk"}, {"result", "failed"}},
                                      {{"key", "hold"}, {"label", "Hold"}, {"result", "passed"}}})}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        card[it.key()] = it.value();
    return *ReleaseCardData::fromMetadata(Json{{"release_card", card}});
}

// These widgets carry no meta-object of their own, so they are told apart by type.
template<typename W>
QList<W*> detailsWidgets(const QWidget& root)
{
    QList<W*> found;
    for (QWidget* child : root.findChildren<QWidget*>()) {
        if (auto* widget = dynamic_cast<W*>(child))
            found.append(widget);
    }
    return found;
}

QStringList detailsTexts(const QWidget& root, const QString& key)
{
    QStringList texts;
    for (const QLabel* label : root.findChildren<QLabel*>(key))
        texts.append(label->text());
    return texts;
}

} // namespace

TEST(ReleaseCardDetails, TenTimelineRowsOnlyTheVerdictListsChecksAndTheLastHasNoLine)
{
    ReleaseCardDetails details(detailsRelease(Json::object()), nullptr, nullptr, kDetailsNow);
    const QList<ReleaseTimelineRow*> rows = detailsWidgets<ReleaseTimelineRow>(details);
    ASSERT_EQ(rows.size(), 10);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString key = releaseStageTable()[std::size_t(i)].key;
        EXPECT_EQ(rows[i]->objectName(), QStringLiteral("release-timeline-") + key);
        EXPECT_EQ(rows[i]->isLast(), i == 9);
        EXPECT_EQ(detailsWidgets<ReleaseCheckRow>(*rows[i]).size(), key == QLatin1String("verdict") ? 2 : 0) << key.toStdString();
    }
    const ReleaseTimelineRow* verdict = details.findChild<ReleaseTimelineRow*>(QStringLiteral("release-timeline-verdict"));
    EXPECT_TRUE(verdict->findChild<QWidget*>(QStringLiteral("release-check-walk-failed")));
    EXPECT_TRUE(verdict->findChild<QWidget*>(QStringLiteral("release-check-hold-passed")));
    EXPECT_EQ(detailsTexts(*verdict, QStringLiteral("release-check-detail")),
              QStringList{QStringLiteral("failed — see the bug task")});

    const ReleaseTimelineRow* failed =
        details.findChild<ReleaseTimelineRow*>(QStringLiteral("release-timeline-deploy_staging"));
    EXPECT_EQ(detailsTexts(*failed, QStringLiteral("release-timeline-meta")),
              QStringList{QStringLiteral("  CI · stopped here")});
    const ReleaseTimelineRow* merged = details.findChild<ReleaseTimelineRow*>(QStringLiteral("release-timeline-merged"));
    EXPECT_EQ(detailsTexts(*merged, QStringLiteral("release-timeline-meta")),
              QStringList{QStringLiteral("  Author · done · 1h ago")});
    // No bug tasks or links: no sections for them.
    EXPECT_FALSE(detailsTexts(details, QStringLiteral("release-section-label")).contains(QStringLiteral("EVIDENCE")));
    EXPECT_EQ(detailsTexts(details, QStringLiteral("release-section-label")),
              (QStringList{QStringLiteral("IN THIS RELEASE"), QStringLiteral("STAGES")}));
}

TEST(ReleaseCardDetails, StageWordsAndCheckDetailsByResult)
{
    const QList<std::pair<ReleaseStageState, QString>> words{
        {ReleaseStageState::done, QStringLiteral("done")},       {ReleaseStageState::current, QStringLiteral("now")},
        {ReleaseStageState::failed, QStringLiteral("stopped here")}, {ReleaseStageState::pending, QStringLiteral("next")},
        {ReleaseStageState::skipped, QStringLiteral("not reached")}};
    for (const auto& [state, word] : words)
        EXPECT_EQ(releaseStageStateWord(state), word);

    const QList<std::pair<ReleaseCheckResult, QString>> details{
        {ReleaseCheckResult::failed, QStringLiteral("failed — see the bug task")},
        {ReleaseCheckResult::notRun, QStringLiteral("not run")},
        {ReleaseCheckResult::pending, QStringLiteral("waiting for the verdict")},
        {ReleaseCheckResult::unknown, QStringLiteral("not reported")},
        {ReleaseCheckResult::passed, QString()}};
    for (const auto& [result, text] : details)
        EXPECT_EQ(releaseCheckDetail({QStringLiteral("walk"), QStringLiteral("Walk"), result, {}}), text);
    EXPECT_EQ(releaseCheckDetail({QStringLiteral("walk"), QStringLiteral("Walk"), ReleaseCheckResult::failed,
                                  QStringLiteral("3 of 5 flows")}),
              QStringLiteral("3 of 5 flows"));
}

TEST(ReleaseCardDetails, WorkRowsLinkToTheirOwnBugTaskOrTheReleaseTask)
{
    const Json rows = Json::array({{{"kind", "pr"}, {"title", "Sync"}, {"state", "done"}, {"local_ci", "green"}},
                                   {{"kind", "test_plan"}, {"title", "Walk"}, {"state", "failed"}, {"task_id", "bug-1"},
                                    {"risk", "high"}},
                                   {{"kind", "doc_comment"}, {"title", "Notes"}, {"state", "open"}}});
    QStringList opened;
    const ReleaseLinkOpener open = [&opened](const QString& target) { opened.append(target); };

    const ReleaseCardData withTask = detailsRelease(Json{{"in_release", rows}, {"task_id", "rel-1"}});
    const ThreadRowInputs pr = releaseWorkRowInputs(withTask, withTask.inRelease[0], open);
    EXPECT_EQ(pr.kind, ThreadRowKind::pr);
    EXPECT_EQ(pr.meta, (QStringList{QStringLiteral("done"), QStringLiteral("green")}));
    EXPECT_EQ(pr.chip, (ThreadRowChip{QStringLiteral("Done"), QStringLiteral("success")}));
    EXPECT_EQ(pr.replyCount, 0);
    EXPECT_EQ(pr.linkLabel, QStringLiteral("Open release task"));
    EXPECT_TRUE(pr.opens);
    pr.linkAction();

    const ThreadRowInputs bug = releaseWorkRowInputs(withTask, withTask.inRelease[1], open);
    EXPECT_EQ(bug.meta.last(), QStringLiteral("high"));
    EXPECT_EQ(bug.chip, (ThreadRowChip{QStringLiteral("Needs attention"), QStringLiteral("failure")}));
    EXPECT_EQ(bug.replyCount, 1);
    EXPECT_EQ(bug.status, ThreadRowStatus(ThreadRowReplyStatus{ThreadReplySummary{QStringLiteral("Wendo"), QStringLiteral("Walk"), 0, 0}}));
    EXPECT_EQ(bug.linkLabel, QStringLiteral("Open bug task"));
    bug.linkAction();
    EXPECT_EQ(opened, (QStringList{QStringLiteral("task:rel-1"), QStringLiteral("task:bug-1")}));

    // A tap on any drawn row opens the release task, the bug's row included.
    opened.clear();
    ReleaseWorkRows drawn(withTask, open);
    const QList<ThreadRow*> rowViews = drawn.findChildren<ThreadRow*>(QStringLiteral("release-work-row"));
    ASSERT_EQ(rowViews.size(), 3);
    rowViews[1]->tap();
    EXPECT_EQ(opened, QStringList{QStringLiteral("task:rel-1")});

    const ThreadRowInputs note = releaseWorkRowInputs(withTask, withTask.inRelease[2], open);
    EXPECT_TRUE(note.quoted);
    EXPECT_EQ(note.meta.last(), QStringLiteral("release"));
    EXPECT_EQ(note.chip, (ThreadRowChip{QStringLiteral("Tracked"), QStringLiteral("neutral")}));

    // Without a release task: no link and no tap.
    const ReleaseCardData noTask = detailsRelease(Json{{"in_release", rows}});
    const ThreadRowInputs loose = releaseWorkRowInputs(noTask, noTask.inRelease[1], open);
    EXPECT_FALSE(loose.linkAction);
    EXPECT_FALSE(loose.opens);
}

TEST(ReleaseCardDetails, StopBoxBugTilesAndLinksOpenTheirTargets)
{
    QStringList opened;
    const ReleaseLinkOpener open = [&opened](const QString& target) { opened.append(target); };
    const Json extra{
        {"task_id", "rel-1"},
        {"stop",
         {{"stage", "walk"},
          {"reason", "Blank page"},
          {"action", {{"kind", "rerun_deploy"}, {"url", "https://ci.example.com/r/1"}}}}},
        {"bug_tasks", Json::array({{{"task_id", "bug-1"}, {"title", "Blank invite"}, {"assignee", "Ann"}},
                                   {{"task_id", "bug-2"}, {"title", "Slow list"}}})},
        {"links", Json::array({{{"label", "Recording"}, {"url", "https://qa.example.com/w/1"}}})}};
    QLabel* footer = new QLabel(QStringLiteral("footer"));
    footer->setObjectName(QStringLiteral("caller-footer"));
    ReleaseCardDetails details(detailsRelease(extra), footer, open, kDetailsNow);

    const QWidget* stop = details.findChild<QWidget*>(QStringLiteral("release-card-stop"));
    ASSERT_TRUE(stop);
    EXPECT_EQ(detailsTexts(*stop, QStringLiteral("release-stop-heading")),
              QStringList{QStringLiteral("WHERE IT STOPPED · BROWSER WALK")});
    EXPECT_TRUE(detailsTexts(*stop, QStringLiteral("release-stop-remedy")).isEmpty());
    auto* action = details.findChild<AppButton*>(QStringLiteral("release-card-action-rerun_deploy"));
    ASSERT_TRUE(action);
    EXPECT_EQ(action->label(), QStringLiteral("Re-run deploy ↗"));
    action->activate();

    auto* tile = details.findChild<ReleaseBugTaskTile*>(QStringLiteral("release-bug-task-bug-1"));
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->accessibleName(), QStringLiteral("Open bug task Blank invite"));
    EXPECT_EQ(detailsTexts(*tile, QStringLiteral("release-assignee-chip")), QStringList{QStringLiteral("Assigned · Ann")});
    tile->tap();
    const auto* bare = details.findChild<ReleaseBugTaskTile*>(QStringLiteral("release-bug-task-bug-2"));
    EXPECT_FALSE(bare->findChild<QWidget*>(QStringLiteral("release-bug-task-chips")));

    auto* link = details.findChild<AppButton*>(QStringLiteral("release-link-Recording"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->label(), QStringLiteral("Recording ↗"));
    link->activate();
    EXPECT_EQ(opened, (QStringList{QStringLiteral("https://ci.example.com/r/1"), QStringLiteral("task:bug-1"),
                                   QStringLiteral("https://qa.example.com/w/1")}));
    EXPECT_EQ(detailsTexts(details, QStringLiteral("release-section-label")),
              (QStringList{QStringLiteral("IN THIS RELEASE"), QStringLiteral("STAGES"),
                           QStringLiteral("BUG TASKS WENDO OPENED"), QStringLiteral("EVIDENCE")}));
    EXPECT_EQ(details.findChild<QLabel*>(QStringLiteral("caller-footer")), footer);

    // A stop with nothing but its stage shows only the heading.
    ReleaseStopBox minimal({QStringLiteral("walk"), QStringLiteral("Browser walk"), {}, {}, std::nullopt}, open);
    EXPECT_EQ(minimal.findChildren<QLabel*>().size(), 1);
    EXPECT_TRUE(minimal.findChildren<AppButton*>().isEmpty());
}

} // namespace tolvik
