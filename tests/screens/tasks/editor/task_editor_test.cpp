#include "screens/tasks/editor/task_editor.h"

#include "providers/chat/rooms/room_side_items.h"
#include "providers/features/build_channel_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "utils/prefs/preferences.h"
#include "screens/chat/room_side_slot.h"
#include "screens/tasks/editor/task_editor_views.h"
#include "screens/sharing/share_chip.h"
#include "widgets/tasks/editor/task_editor_header.h"
#include "widgets/feature_layout/entity_editor_bar.h"

#include "core/tasks/entity_autosave.h"
#include "database/tasks/task_cache_helper.h"
#include "services/session/account_session.h"
#include "services/session/session_host.h"
#include "dev_backend.h"
#include "models/tasks/records/task_api_row.h"
#include "models/wallet/reward_config.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "support/full_disk.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "tasks/entity_draft_routes.h"
#include "tasks/task_routes.h"
#include "utils/async/completer.h"
#include "utils/json/json.h"
#include "widgets/document_editor/entity_title_field.h"
#include "widgets/tasks/editor/task_description_field.h"
#include "widgets/tasks/editor/task_linked_sections.h"
#include "widgets/tasks/sections/task_entity_row.h"
#include "providers/linked_work/open_task_room.h"
#include "services/backend/backend_api_exception.h"
#include "widgets/ui/text/app_input.h"

#include "store.h"
#include "widgets/tasks/sections/task_key_results_section.h"
#include "widgets/tasks/sections/task_suggestion_list.h"
#include "widgets/tasks/sections/task_subtasks_section.h"
#include "widgets/work/linked_column_item_actions.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QPointer>

namespace tolvik {
namespace {

class TaskEditorTest : public ::testing::Test
{
protected:
    void SetUp() override { window.signIn(ada); }

    Json row(const char* id, const char* title, const char* description = "", Json extra = Json::object())
    {
        Json fields{{"id", id},
                    {"title", title},
                    {"description", description},
                    {"created_by", ada.account().userId.toStdString()},
                    {"status", "in_progress"}};
        fields.update(extra);
        return devbackend::standInPutTask(process.backend()->store(), fields);
    }
    void hold(const char* id, const char* title, const char* description = "", Json extra = Json::object())
    {
        store().put({taskFromApiRow(row(id, title, description, std::move(extra)), process.clock().now())});
    }
    QString storedField(const char* id, const char* key)
    {
        const std::optional<Json> stored = devbackend::standInTaskRow(process.backend()->store(), QString::fromLatin1(id));
        if (!stored || !stored->contains(key) || !(*stored)[key].is_string())
            return {};
        return QString::fromStdString((*stored)[key].get<std::string>());
    }
    TaskNotifier& store() { return window.state().read(taskProvider); }
    // Lets the debounce run out and the write reach the stand-in.
    void settle(qint64 ms)
    {
        process.clock().advanceMs(ms);
        test::drainEvents(20);
    }

    // First, so the account's files open where a full disk can be made.
    test::FullDisk disk;
    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
};

TEST_F(TaskEditorTest, ATypedTitleShowsInTheStoreAtOnceAndIsWrittenAfterTwoQuietSeconds)
{
    hold("t1", "Ship it");
    TaskEditor page(window.state(), {.taskId = QStringLiteral("t1")});
    page.show();
    ASSERT_NE(page.titleField(), nullptr);
    EXPECT_EQ(page.titleField()->text(), QStringLiteral("Ship it"));

    page.titleField()->input()->setText(QStringLiteral("Ship it today"));
    Q_EMIT page.titleField()->textEdited(QStringLiteral("Ship it today"));
    EXPECT_EQ((*store().state().taskById(QStringLiteral("t1")))->title, QStringLiteral("Ship it today"));
    settle(1500);
    EXPECT_EQ(storedField("t1", "title"), QStringLiteral("Ship it"));
    settle(600);
    ASSERT_TRUE(test::pumpUntil([&] { return storedField("t1", "title") == QStringLiteral("Ship it today"); }));

    // Another device's title reaches the store but leaves the open field alone.
    page.titleField()->input()->setText(QStringLiteral("Mine"));
    store().put({taskFromApiRow(row("t1", "From elsewhere"), process.clock().now())});
    test::drainEvents();
    EXPECT_EQ(page.titleField()->text(), QStringLiteral("Mine"));
}

TEST_F(TaskEditorTest, AStoredTitleThatChangedUnderTheOpenPageShowsInItsFieldUnlessTheUserHoldsIt)
{
    hold("t1", "Ship it");
    TaskEditor page(window.state(), {.taskId = QStringLiteral("t1")});
    page.show();
    ASSERT_NE(page.titleField(), nullptr);

    // Another client's title, or the one a refused stale write reloaded: the page agrees with the
    // list and sidebar, and takes no write of its own for it.
    store().put({taskFromApiRow(row("t1", "From elsewhere"), process.clock().now())});
    test::drainEvents();
    EXPECT_EQ(page.titleField()->text(), QStringLiteral("From elsewhere"));
    settle(2500);
    EXPECT_EQ(storedField("t1", "title"), QStringLiteral("From elsewhere"));

    // The next typed title is the user's again, and goes out.
    page.titleField()->input()->setText(QStringLiteral("From elsewhere, then mine"));
    Q_EMIT page.titleField()->textEdited(QStringLiteral("From elsewhere, then mine"));
    settle(2500);
    ASSERT_TRUE(test::pumpUntil([&] { return storedField("t1", "title") == QStringLiteral("From elsewhere, then mine"); }));
}

// A title typed while the backend is away goes out on its return against a version someone else
// replaced meanwhile: refused as stale, the store takes the fresh copy, and the page's field shows
// that stored title as the list does, unless the user has typed again since.
TEST_F(TaskEditorTest, ATitleRefusedAsStaleOnReconnectGivesWayToTheStoredOneInTheField)
{
    for (const bool typedAgain : {false, true}) {
        SCOPED_TRACE(typedAgain ? "typed again after the refused write" : "left as refused");
        const char* id = typedAgain ? "t2" : "t1";
        const QString taskId = QString::fromLatin1(id);
        hold(id, "Ship it");
        TaskEditor page(window.state(), {.taskId = taskId});
        page.show();
        ASSERT_NE(page.titleField(), nullptr);
        // Written online first, so the page's store holds the version it was made on.
        page.titleField()->input()->setText(QStringLiteral("Ship it soon"));
        Q_EMIT page.titleField()->textEdited(QStringLiteral("Ship it soon"));
        settle(2500);
        ASSERT_TRUE(test::pumpUntil([&] { return storedField(id, "title") == QStringLiteral("Ship it soon"); }));

        // Another client retitles it; this one hears nothing before the backend goes.
        row(id, "Theirs");
        process.backend().stop();
        QList<TaskNotice> notices;
        const std::function<void()> stopNotices =
            store().edits().listenNotices([&notices](const TaskNotice& notice) { notices << notice; });
        // The keyboard is in the field while typing, as a person's is.
        page.titleField()->input()->editor()->setFocus();
        page.titleField()->input()->setText(QStringLiteral("Mine"));
        Q_EMIT page.titleField()->textEdited(QStringLiteral("Mine"));
        settle(2500);
        ASSERT_TRUE(test::pumpUntil([&] {
            settle(100);
            return store().state().taskSaveStatuses.value(taskId).status == SaveStatus::waiting;
        }));

        process.backend().startAgain();
        // Typed again: the user keeps typing as the refusal comes, each key before the debounce
        // runs out, so the newest text is not the refused one and has not gone out yet.
        QString typing = QStringLiteral("Mine");
        ASSERT_TRUE(test::pumpUntil([&] {
            if (typedAgain) {
                typing += u'!';
                page.titleField()->input()->setText(typing);
                Q_EMIT page.titleField()->textEdited(typing);
            }
            settle(250);
            return !notices.isEmpty();
        }));
        stopNotices();
        EXPECT_EQ(notices.front().text, QString::fromUtf8(task_write_messages::conflict));
        if (!typedAgain) {
            EXPECT_EQ(storedField(id, "title"), QStringLiteral("Theirs"));
            ASSERT_TRUE(test::pumpUntil(
                [&] { return (*store().state().taskById(taskId))->title == QStringLiteral("Theirs"); }));
            test::drainEvents();
            EXPECT_EQ(page.titleField()->text(), QStringLiteral("Theirs"));
            // Taking the stored title is no edit of the user's: nothing more goes out.
            settle(2500);
            EXPECT_EQ(storedField(id, "title"), QStringLiteral("Theirs"));
            EXPECT_NE(page.autosave().state().status, SaveStatus::error);
        } else {
            test::drainEvents();
            EXPECT_EQ(page.titleField()->text(), typing);
            // The newer text goes out against the fresh copy, and lands.
            settle(2500);
            ASSERT_TRUE(test::pumpUntil([&] {
                settle(250);
                return storedField(id, "title") == typing;
            }));
            EXPECT_EQ(page.titleField()->text(), typing);
        }
    }
}

// On a busy machine the fresh copy can reach the store on reconnect before the queued title is
// replayed and refused: the field, which the keyboard rests in, keeps the typed title then, and
// gives way once the refusal is told, though the task's record does not change again.
TEST_F(TaskEditorTest, ATitleRefusedAsStaleAfterItsFreshCopyCameGivesWayToItInTheField)
{
    hold("t1", "Ship it");
    TaskEditor page(window.state(), {.taskId = QStringLiteral("t1")});
    page.show();
    ASSERT_NE(page.titleField(), nullptr);
    const Json theirs = row("t1", "Theirs");
    process.backend().stop();
    page.titleField()->input()->editor()->setFocus();
    page.titleField()->input()->setText(QStringLiteral("Mine"));
    Q_EMIT page.titleField()->textEdited(QStringLiteral("Mine"));
    settle(2500);
    ASSERT_TRUE(test::pumpUntil([&] {
        settle(100);
        return store().state().taskSaveStatuses.value(QStringLiteral("t1")).status == SaveStatus::waiting;
    }));

    // The fresh copy first: the keyboard is in the field and nothing was refused yet.
    store().put({taskFromApiRow(theirs, process.clock().now())});
    test::drainEvents();
    EXPECT_EQ(page.titleField()->text(), QStringLiteral("Mine"));

    // Then the replay's refusal, as the queue records it, with no new copy of the task after it.
    TaskPatchMap refused;
    refused.set(QStringLiteral("title"), Json("Mine"));
    store().writes().failures().recordUpdateFailure(QStringLiteral("t1"), refused,
                                                    QString::fromUtf8(task_write_messages::conflict), false);
    test::drainEvents();
    EXPECT_EQ(page.titleField()->text(), QStringLiteral("Theirs"));
    EXPECT_EQ((*store().state().taskById(QStringLiteral("t1")))->title, QStringLiteral("Theirs"));
}

TEST_F(TaskEditorTest, ABodyWithALeadImageIsEditedWithoutItAndWrittenBackBehindIt)
{
    hold("t1", "Bug", "![shot](https://x.test/a.png)\n\nIt crashes");
    TaskEditor page(window.state(), {.taskId = QStringLiteral("t1")});
    page.show();
    ASSERT_NE(page.descriptionField(), nullptr);
    EXPECT_EQ(page.editedBody(), QStringLiteral("It crashes"));
    page.descriptionField()->editor()->setPlainText(QStringLiteral("It crashes on start"));
    settle(2100);
    ASSERT_TRUE(test::pumpUntil([&] {
        return storedField("t1", "description") == QStringLiteral("![shot](https://x.test/a.png)\n\nIt crashes on start");
    }));
}

TEST_F(TaskEditorTest, WhileADraftIsShownBodyGoesToTheDraftAndFieldsAreSplit)
{
    hold("t1", "Plan");
    QList<std::pair<QString, Json>> draftEdits;
    TaskEditorConfig config{.taskId = QStringLiteral("t1")};
    config.drafts.activeDraft = [](const QString&) {
        return std::optional<EntityDraft>(EntityDraft{QStringLiteral("d1"), Json{{"title", "Draft plan"}}});
    };
    config.drafts.edit = [&draftEdits](QString id, Json changes) -> QCoro::Task<bool> {
        draftEdits.append({id, changes});
        co_return true;
    };
    TaskEditor page(window.state(), config);
    page.show();
    EXPECT_EQ(page.shownDraftId(), QStringLiteral("d1"));
    EXPECT_EQ(page.editedTitle(), QStringLiteral("Draft plan"));

    page.descriptionField()->editor()->setPlainText(QStringLiteral("Drafted body"));
    settle(2100);
    ASSERT_TRUE(test::pumpUntil([&] { return !draftEdits.isEmpty(); }));
    EXPECT_EQ(draftEdits.first().first, QStringLiteral("d1"));
    EXPECT_EQ(draftEdits.first().second, (Json{{"quest_document", "Drafted body"}}));
    EXPECT_EQ(storedField("t1", "quest_document"), QString()) << "the task itself keeps its body";

    draftEdits.clear();
    RewardConfig reward;
    TaskPatchMap changes;
    changes.set(QStringLiteral("status"), TaskStatus::done);
    changes.set(QStringLiteral("reward_config"), reward);
    page.updateField(changes);
    ASSERT_TRUE(test::pumpUntil([&] { return !draftEdits.isEmpty(); }));
    EXPECT_EQ(draftEdits.first().second, (Json{{"status", "done"}}));
    ASSERT_TRUE(test::pumpUntil([&] {
        const std::optional<Json> stored = devbackend::standInTaskRow(process.backend()->store(), QStringLiteral("t1"));
        return stored && stored->contains("reward_config") && !(*stored)["reward_config"].is_null();
    }));
    EXPECT_EQ(storedField("t1", "status"), QStringLiteral("in_progress")) << "the status went to the draft only";
}

TEST_F(TaskEditorTest, SwitchingTaskSendsThePendingEditUnderTheOldIdAndResetsThePage)
{
    hold("a", "Alpha");
    hold("b", "Beta");
    TaskEditor page(window.state(), {.taskId = QStringLiteral("a")});
    page.show();
    page.addSection(QStringLiteral("keyResults"));
    page.setHistoryOpen(true);
    page.setTaskId(QStringLiteral("a"));
    EXPECT_TRUE(page.addedSections().contains(QStringLiteral("keyResults"))) << "the same task keeps what was added";
    EXPECT_TRUE(page.historyOpen());

    Q_EMIT page.titleField()->textEdited(QStringLiteral("Alpha 2"));
    settle(500);
    page.setTaskId(QStringLiteral("b"));
    test::drainEvents(20);
    ASSERT_TRUE(test::pumpUntil([&] { return storedField("a", "title") == QStringLiteral("Alpha 2"); }))
        << "sent at once, well before the debounce";
    EXPECT_EQ(storedField("b", "title"), QStringLiteral("Beta"));
    EXPECT_EQ(page.editedTitle(), QStringLiteral("Beta"));
    EXPECT_TRUE(page.addedSections().isEmpty());
    EXPECT_FALSE(page.historyOpen());
}

TEST_F(TaskEditorTest, AnUncachedTaskWaitsShowsTheSlowHintAndThenNotFoundAndTheHintStartsOverPerTask)
{
    TaskEditor page(window.state(), {.taskId = QStringLiteral("missing")});
    page.show();
    EXPECT_EQ(page.titleField(), nullptr);
    EXPECT_EQ(page.waitingText(), QString());
    process.clock().advanceMs(TaskEditor::kSlowLoadMs);
    EXPECT_TRUE(page.slowLoad());
    ASSERT_TRUE(test::pumpUntil(
        [&] {
            process.clock().advanceMs(500);
            return page.notFound();
        },
        20000));
    EXPECT_EQ(page.waitingText(), QStringLiteral("Task not found"));

    page.setTaskId(QStringLiteral("also-missing"));
    EXPECT_FALSE(page.slowLoad()) << "the next task does not inherit the slow hint";
    EXPECT_FALSE(page.notFound());
}

TEST_F(TaskEditorTest, TakingThePageDownStillSendsTheLastEdit)
{
    hold("t1", "Before");
    {
        TaskEditor page(window.state(), {.taskId = QStringLiteral("t1")});
        page.show();
        Q_EMIT page.titleField()->textEdited(QStringLiteral("After"));
    }
    ASSERT_TRUE(test::pumpUntil([&] { return storedField("t1", "title") == QStringLiteral("After"); }));
}


TEST_F(TaskEditorTest, BackSendsTheBodyThenLeavesAndARestoreIsNotSavedBack)
{
    hold("t1", "Before");
    int closed = 0;
    TaskEditorConfig config{.taskId = QStringLiteral("t1")};
    config.onClose = [&closed] { ++closed; };
    TaskEditor page(window.state(), config);
    page.show();

    page.descriptionField()->editor()->setPlainText(QStringLiteral("Typed body"));
    page.back();
    ASSERT_TRUE(test::pumpUntil([&] { return closed == 1; }));
    EXPECT_EQ(storedField("t1", "quest_document"), QStringLiteral("Typed body")) << "sent before leaving";

    // A restored version replaces the texts and is taken as stored: nothing goes out.
    TaskData restored = *(*store().state().taskById(QStringLiteral("t1")));
    restored.title = QStringLiteral("Restored title");
    restored.questDocument = QStringLiteral("Restored body");
    page.onHistoryRestored(QStringLiteral("t1"), Task(restored));
    EXPECT_EQ(page.editedTitle(), QStringLiteral("Restored title"));
    EXPECT_EQ(page.descriptionField()->body(), QStringLiteral("Restored body"));
    settle(3000);
    EXPECT_EQ(storedField("t1", "title"), QStringLiteral("Before"));
    EXPECT_EQ(storedField("t1", "quest_document"), QStringLiteral("Typed body"));
}

TEST_F(TaskEditorTest, TextTypedBeforeAKillIsKeptAndSentAtTheNextStart)
{
    hold("t1", "Before");
    {
        TaskEditor page(window.state(), {.taskId = QStringLiteral("t1")});
        page.show();
        Q_EMIT page.titleField()->textEdited(QStringLiteral("Typed just before"));
        settle(1000);
        TaskCacheHelper& cache = window.host().current()->taskCache();
        ASSERT_TRUE(test::pumpUntil([&] {
            const std::optional<Json> kept = test::waitForTask(cache.unsavedText(QStringLiteral("t1")));
            return kept && kept->value("title", std::string()) == "Typed just before";
        }));
        // A kill: the page goes without sending what its debounce still holds.
        page.autosave().reset({QStringLiteral("t1"), QString(), QStringLiteral("Before")});
    }
    EXPECT_EQ(storedField("t1", "title"), QStringLiteral("Before"));
    window.signOut();

    // The next start: the database is opened again and its first drain sends the kept title.
    window.signIn(ada);
    test::drainEvents(20);
    ASSERT_TRUE(test::pumpUntil([&] {
        settle(100);
        return storedField("t1", "title") == QStringLiteral("Typed just before");
    }));
    TaskCacheHelper& cache = window.host().current()->taskCache();
    EXPECT_FALSE(test::waitForTask(cache.unsavedText(QStringLiteral("t1")))) << "sent once, not kept again";
}

// The disk fills while the backend is away: the page says why the title is not kept and the
// field keeps what was typed.
TEST_F(TaskEditorTest, ATitleTheDiskCannotKeepSaysWhyOnThePageAndStaysTyped)
{
    hold("t1", "Before");
    TaskEditor page(window.state(), {.taskId = QStringLiteral("t1")});
    page.show();
    process.backend().stop();
    disk.setFull(true);
    page.titleField()->input()->setText(QStringLiteral("Typed on a full disk"));
    Q_EMIT page.titleField()->textEdited(QStringLiteral("Typed on a full disk"));
    ASSERT_TRUE(test::pumpUntil([&] {
        settle(250);
        return page.autosave().state().status == SaveStatus::error;
    }));
    EXPECT_EQ(page.autosave().state().message.value_or(QString()),
              QStringLiteral("Not saved on this device: the disk is full."));
    EXPECT_EQ(page.titleField()->text(), QStringLiteral("Typed on a full disk"));
    EXPECT_EQ((*store().state().taskById(QStringLiteral("t1")))->title, QStringLiteral("Typed on a full disk"));
    disk.setFull(false);
    process.backend().startAgain();
}

TEST_F(TaskEditorTest, ASavedEditForgetsItsKeptTextAndAnOpenPageKeepsItsOwn)
{
    hold("t1", "Before");
    TaskEditor page(window.state(), {.taskId = QStringLiteral("t1")});
    page.show();
    Q_EMIT page.titleField()->textEdited(QStringLiteral("Saved soon"));
    EXPECT_TRUE(store().offlineWrites().holdsUnsavedText(QStringLiteral("t1")));
    // A drain while the page still edits leaves the page's text to the page.
    test::waitForTask(store().offlineWrites().drainOfflineQueue());
    EXPECT_EQ(storedField("t1", "title"), QStringLiteral("Before"));
    settle(2100);
    ASSERT_TRUE(test::pumpUntil([&] { return storedField("t1", "title") == QStringLiteral("Saved soon"); }));
    ASSERT_TRUE(test::pumpUntil([&] { return !store().offlineWrites().holdsUnsavedText(QStringLiteral("t1")); }));
    TaskCacheHelper& cache = window.host().current()->taskCache();
    ASSERT_TRUE(test::pumpUntil(
        [&] { return !test::waitForTask(cache.unsavedText(QStringLiteral("t1"))).has_value(); }));
}

TEST_F(TaskEditorTest, TheAddSectionMenuRevealsAnEmptyKeyResultsSectionWhoseTextIsWrittenOnLeaving)
{
    hold("t1", "Goal");
    TaskEditor page(window.state(), {.taskId = QStringLiteral("t1")});
    page.resize(1024, 700);
    page.show();
    auto* menu = page.findChild<TaskAddSectionMenu*>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->keys(), QStringList{QStringLiteral("keyResults")}) << "the tasks lens always shows subtasks";
    EXPECT_EQ(page.findChild<TaskKeyResultsSection*>(), nullptr);

    Q_EMIT menu->sectionChosen(QStringLiteral("keyResults"));
    test::drainEvents(5);
    auto* section = page.findChild<TaskKeyResultsSection*>();
    ASSERT_NE(section, nullptr);
    EXPECT_TRUE(section->text().isEmpty());
    EXPECT_TRUE(page.shownLinkedSections().contains(TaskLinkedSection::keyResults));
    EXPECT_FALSE(page.shownLinkedSections().contains(TaskLinkedSection::addSection)) << "nothing left to add";

    section->editor()->setPlainText(QStringLiteral("- [ ] Ship"));
    EXPECT_EQ(page.editedKeyResults(), QStringLiteral("- [ ] Ship"));
    Q_EMIT section->commitRequested(section->text());
    ASSERT_TRUE(test::pumpUntil([&] { return storedField("t1", "key_results") == QStringLiteral("- [ ] Ship"); }));
    // Clearing the text keeps the section the user is typing in.
    section->editor()->clear();
    test::drainEvents(5);
    EXPECT_NE(page.findChild<TaskKeyResultsSection*>(), nullptr);
}

TEST_F(TaskEditorTest, SubtasksOpenTheirPageAndADescriptionImageGetsAScreenshotSection)
{
    hold("p", "Parent", "![](https://x.test/shot.png)\n\nIt breaks");
    hold("c", "Child", "", Json{{"parent_ids", Json::array({"p"})}, {"parent_link_ids", Json::array({"p"})}});
    QStringList went;
    TaskEditorConfig config{.taskId = QStringLiteral("p")};
    config.go = [&went](const QString& location) { went.append(location); };
    QStringList fetched;
    config.screenshotImages = [&fetched](QString url, int) -> QCoro::Task<QImage> {
        fetched.append(url);
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        co_return image;
    };
    TaskEditor page(window.state(), config);
    page.show();
    auto* subtasks = page.findChild<TaskSubtasksSection*>();
    ASSERT_NE(subtasks, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return subtasks->keys().contains(QStringLiteral("subtask-row-c")); }));
    EXPECT_EQ(subtasks->rowFacts(QStringLiteral("subtask-row-c"))->title, QStringLiteral("Child"));
    subtasks->openRow(QStringLiteral("subtask-row-c"));
    EXPECT_EQ(went, QStringList{QStringLiteral("/tasks/c")});

    auto* screenshot = page.findChild<TaskScreenshotSection*>();
    ASSERT_NE(screenshot, nullptr);
    EXPECT_EQ(screenshot->url(), QStringLiteral("https://x.test/shot.png"));
    EXPECT_EQ(screenshot->caption(), QStringLiteral("Reported screenshot"));
    ASSERT_TRUE(test::pumpUntil([&] { return screenshot->hasImage(); }));
    EXPECT_EQ(fetched, QStringList{QStringLiteral("https://x.test/shot.png")});
    EXPECT_TRUE(screenshot->boxText().isEmpty());
    EXPECT_EQ(page.editedBody(), QStringLiteral("It breaks"));
}

TEST_F(TaskEditorTest, AScreenshotAddressThatIsNoPublicWebOneIsNeverFetched)
{
    int fetched = 0;
    const auto load = [&](const QString& address) {
        const QByteArray body = QStringLiteral("![shot](%1)\n\nIt breaks").arg(address).toUtf8();
        hold("p", "Parent", body.constData());
        TaskEditorConfig config{.taskId = QStringLiteral("p")};
        config.screenshotImages = [&fetched](QString, int) -> QCoro::Task<QImage> {
            ++fetched;
            co_return QImage();
        };
        auto page = std::make_unique<TaskEditor>(window.state(), config);
        page->show();
        test::drainEvents();
        return page;
    };
    for (const char* address : {"file:///etc/passwd", "http://127.0.0.1/a.png", "https://10.0.0.2/a.png",
                                "http://169.254.169.254/latest", "javascript:void"}) {
        SCOPED_TRACE(address);
        const std::unique_ptr<TaskEditor> page = load(QString::fromLatin1(address));
        auto* screenshot = page->findChild<TaskScreenshotSection*>();
        ASSERT_NE(screenshot, nullptr);
        EXPECT_TRUE(screenshot->loadFailed());
        EXPECT_EQ(screenshot->boxText(), QStringLiteral("Screenshot failed to load"));
        EXPECT_EQ(screenshot->caption(), QStringLiteral("shot"));
    }
    EXPECT_EQ(fetched, 0);
    // A public address that does not answer with a picture fails the same way.
    const std::unique_ptr<TaskEditor> page = load(QStringLiteral("https://x.test/gone.png"));
    auto* screenshot = page->findChild<TaskScreenshotSection*>();
    ASSERT_NE(screenshot, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return screenshot->loadFailed(); }));
    EXPECT_EQ(fetched, 1);
}

TEST_F(TaskEditorTest, ADiscussionThatCannotBeMadeSaysSoAndFreesTheAction)
{
    hold("t1", "Talk");
    int asked = 0;
    Completer<QString> room;
    window.state().read(openTaskRoomProvider).setState(OpenTaskRoom{[&asked, room](QString) -> QCoro::Task<QString> {
        ++asked;
        co_return co_await room.task();
    }});
    QStringList snacks;
    TaskEditorConfig config{.taskId = QStringLiteral("t1")};
    config.showSnack = [&snacks](const QString& text) { snacks.append(text); };
    TaskEditor page(window.state(), config);
    page.show();
    page.openDiscussion();
    EXPECT_TRUE(page.openingDiscussion());
    page.openDiscussion();
    room.fail(BackendApiException::networkError(QStringLiteral("offline")));
    ASSERT_TRUE(test::pumpUntil([&] { return !page.openingDiscussion(); }));
    EXPECT_EQ(asked, 1) << "ignored while one is under way";
    EXPECT_EQ(snacks, QStringList{QStringLiteral("Couldn't open the discussion")});
}

TEST_F(TaskEditorTest, ATaskLinkedToARoomOpensAsAColumnItemThatLeavesByEmptyingTheColumn)
{
    hold("t1", "Linked");
    installTaskEditorViews(window.state());
    const std::shared_ptr<const RoomSideViews> views = window.state().read(roomSideViewsProvider).state();
    ASSERT_TRUE(views && views->linkedItem);
    RoomColumnItem item;
    item.item.kind = LinkedColumnItemKind::task;
    item.item.id = QStringLiteral("t1");
    item.roomId = QStringLiteral("r1");
    window.state().read(roomColumnItemProvider).setState(item);
    std::unique_ptr<QWidget> view(views->linkedItem(window.state(), item));
    auto* page = qobject_cast<TaskEditor*>(view.get());
    ASSERT_NE(page, nullptr);
    view->show();
    const std::optional<LinkedColumnItemControls> controls = LinkedColumnItemControls::maybeOf(page);
    ASSERT_TRUE(controls.has_value()) << "the header takes the column item's forms";
    EXPECT_TRUE(controls->onOpenFull);
    page->back();
    ASSERT_TRUE(test::pumpUntil([&] { return !window.state().read(roomColumnItemProvider).state().has_value(); }));
}

TEST_F(TaskEditorTest, TheHeaderKeepsOneShareChipAcrossRedrawsAndMakesANewOnePerTask)
{
    hold("t1", "Shared");
    hold("t2", "Shared too");
    TaskEditor page(window.state(), {.taskId = QStringLiteral("t1")});
    page.show();
    // ShareChip has no meta-object of its own: found by its C++ type.
    auto shareChipIn = [](QWidget* header) -> ShareChip* {
        for (QWidget* child : header->findChildren<QWidget*>())
            if (auto* found = dynamic_cast<ShareChip*>(child))
                return found;
        return nullptr;
    };
    QPointer<QWidget> chip = shareChipIn(page.header());
    ASSERT_NE(chip, nullptr);
    Q_EMIT page.titleField()->textEdited(QStringLiteral("Shared widely"));
    test::drainEvents(5);
    EXPECT_EQ(shareChipIn(page.header()), chip.data()) << "a keystroke redraws the header, not the chip";

    page.setTaskId(QStringLiteral("t2"));
    test::drainEvents(5);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(chip.isNull()) << "made for the task it shares";
    ASSERT_NE(page.header(), nullptr);
    EXPECT_NE(shareChipIn(page.header()), nullptr);
}

TEST_F(TaskEditorTest, AQuestIsMadeFromATemplateAndOpenedAndAFailureSaysSo)
{
    hold("tpl", "Onboarding", "", Json{{"is_template", true}});
    row("step", "Send the welcome pack", "", Json{{"is_template", true}, {"parent_ids", Json::array({"tpl"})}});
    hold("plain", "Not a template");
    QStringList went;
    QStringList snacks;
    TaskEditorConfig config{.taskId = QStringLiteral("tpl")};
    config.go = [&went](const QString& location) { went.append(location); };
    config.showSnack = [&snacks](const QString& text) { snacks.append(text); };
    TaskEditor page(window.state(), config);
    page.show();
    page.createQuest();
    EXPECT_TRUE(page.creatingQuest());
    ASSERT_TRUE(test::pumpUntil([&] { return !page.creatingQuest(); }));
    EXPECT_EQ(snacks, QStringList{QStringLiteral("Quest created from template")});
    ASSERT_EQ(went.size(), 1);
    const QString questId = went.first().mid(QStringLiteral("/tasks/").size());
    const std::optional<Json> quest = devbackend::standInTaskRow(process.backend()->store(), questId);
    ASSERT_TRUE(quest.has_value());
    EXPECT_EQ(quest->value("title", std::string()), "Onboarding");
    EXPECT_FALSE(quest->value("is_template", false));

    snacks.clear();
    page.setTaskId(QStringLiteral("plain"));
    page.createQuest();
    ASSERT_TRUE(test::pumpUntil([&] { return !page.creatingQuest(); }));
    EXPECT_EQ(snacks, QStringList{QStringLiteral("Failed to apply template")});
    EXPECT_EQ(went.size(), 1);
}

TEST_F(TaskEditorTest, TheAccountsOpenDraftIsShownAndReceivesTheDraftableEdits)
{
    // Drafts are an alpha feature: the channel last known for the device.
    Preferences::instance().setString(BuildChannelNotifier::prefsKey(), QStringLiteral("alpha"));
    window.state().refresh(buildChannelProvider);
    Preferences::instance().remove(BuildChannelNotifier::prefsKey());
    hold("t1", "Plan");
    devbackend::standInPutEntityDraft(process.backend()->store(),
                                      Json{{"id", "d1"}, {"entity_id", "TASK_t1"}, {"snapshot", {{"title", "Draft plan"}}}});
    devbackend::standInPutEntityDraft(process.backend()->store(),
                                      Json{{"id", "d0"}, {"entity_id", "TASK_t1"}, {"state", "filed"}});
    TaskEditor page(window.state(), {.taskId = QStringLiteral("t1")});
    page.show();
    ASSERT_TRUE(test::pumpUntil([&] { return page.shownDraftId() == QStringLiteral("d1"); })) << "the open one";
    EXPECT_EQ(page.editedTitle(), QStringLiteral("Draft plan"));

    page.descriptionField()->editor()->setPlainText(QStringLiteral("Drafted body"));
    settle(2100);
    auto draftChange = [&](const char* key) {
        const Json draft = devbackend::standInEntityDraft(process.backend()->store(), QStringLiteral("d1"));
        return draft.is_object() ? draft["changes"].value(key, std::string()) : std::string();
    };
    ASSERT_TRUE(test::pumpUntil([&] { return draftChange("quest_document") == "Drafted body"; }));
    EXPECT_EQ(storedField("t1", "quest_document"), QString()) << "the task keeps its body";

    TaskPatchMap changes;
    changes.set(QStringLiteral("status"), TaskStatus::done);
    changes.set(QStringLiteral("reward_config"), RewardConfig());
    page.updateField(changes);
    ASSERT_TRUE(test::pumpUntil([&] { return draftChange("status") == "done"; }));
    ASSERT_TRUE(test::pumpUntil([&] {
        const std::optional<Json> stored = devbackend::standInTaskRow(process.backend()->store(), QStringLiteral("t1"));
        return stored && stored->contains("reward_config") && !(*stored)["reward_config"].is_null();
    }));
    EXPECT_EQ(storedField("t1", "status"), QStringLiteral("in_progress"));
}

TEST_F(TaskEditorTest, AMirroredTaskKeepsTheFieldsItsTrackerOwnsReadOnly)
{
    hold("m1", "From the tracker", "Synced body",
         Json{{"source", {{"vendor", "linear"}, {"reference", "ENG-7"}, {"url", "https://linear.test/ENG-7"},
                          {"writable", Json::array({"status"})}}}});
    hold("m2", "Tracker lets us edit", "",
         Json{{"source", {{"vendor", "linear"}, {"reference", "ENG-8"}, {"url", "https://linear.test/ENG-8"},
                          {"writable", Json::array({"title", "description"})}}}});
    TaskEditor page(window.state(), {.taskId = QStringLiteral("m1")});
    page.resize(1024, 700);
    page.show();
    EXPECT_FALSE(page.titleField()->isEnabledForEditing());
    EXPECT_TRUE(page.descriptionField()->editor()->isReadOnly());
    EXPECT_NE(page.findChild<QWidget*>(QStringLiteral("task-source-label")), nullptr);
    EXPECT_NE(page.findChild<QWidget*>(QStringLiteral("task-mirror-connect")), nullptr)
        << "the tracker takes edits back once connected";

    page.setTaskId(QStringLiteral("m2"));
    test::drainEvents(5);
    ASSERT_NE(page.titleField(), nullptr);
    EXPECT_TRUE(page.titleField()->isEnabledForEditing());
    EXPECT_FALSE(page.descriptionField()->editor()->isReadOnly());
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

TEST_F(TaskEditorTest, EnrichingShowsSuggestionsUnderTheSubtasksAndAcceptingOneMakesItsSubtask)
{
    hold("t1", "Launch");
    QStringList snacks;
    TaskEditorConfig config{.taskId = QStringLiteral("t1")};
    config.showSnack = [&snacks](const QString& text) { snacks.append(text); };
    TaskEditor page(window.state(), config);
    page.resize(1024, 700);
    page.show();
    page.enrich();
    TaskSuggestionList* list = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] {
        list = page.findChild<TaskSuggestionList*>();
        return list && list->suggestions().size() == 3;
    }));
    EXPECT_EQ(list->headerText(), QStringLiteral("SUGGESTED  3 · not added yet"));
    list->acceptOne(list->suggestions().first().suggestionId);
    EXPECT_EQ(list->suggestions().size(), 2) << "the accepted one leaves at once";
    ASSERT_TRUE(test::pumpUntil([&] { return !list->acceptingId(); }));
    bool made = false;
    for (const devbackend::TaskRecord& task : process.backend()->store().tasks())
        made = made || (task.row.value("title", std::string()) == "Outline Launch");
    EXPECT_TRUE(made);

    // Everything suggested is a subtask now: the next enrichment finds nothing to add.
    list->acceptAll();
    ASSERT_TRUE(test::pumpUntil([&] { return !list->acceptingAll(); }));
    page.enrich();
    ASSERT_TRUE(test::pumpUntil([&] { return !snacks.isEmpty(); }));
    EXPECT_EQ(snacks.last(), QStringLiteral("Nothing to suggest for this quest"));
}

} // namespace
} // namespace tolvik
