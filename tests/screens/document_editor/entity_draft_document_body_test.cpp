// A draft's body in the web editor, over an engine that runs no page and the stand-in's drafts.
#include "screens/document_editor/entity_draft_document_body.h"

#include "core/tasks/entity_autosave.h"
#include "dev_backend.h"
#include "tasks/entity_draft_routes.h"
#include "providers/features/build_channel_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/state_container.h"
#include "screens/web_editor/web_editor_view.h"
#include "services/session/process_context.h"
#include "support/fakes/fake_editor_web_engine.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "documents/document_records.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/web/web_editor_hosting.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Json draftPageMessage(const char* type, Json payload, const char* id = nullptr)
{
    Json out = Json::object();
    out["v"] = 1;
    if (id)
        out["id"] = id;
    out["type"] = type;
    out["payload"] = std::move(payload);
    return out;
}

class EntityDraftDocumentBodyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        process.context().webEditors = &hosting;
        window.signIn(ada);
        Preferences::instance().setString(BuildChannelNotifier::prefsKey(), QStringLiteral("alpha"));
        window.state().refresh(buildChannelProvider);
        Preferences::instance().remove(BuildChannelNotifier::prefsKey());
        const QString team =
            process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ada.account().userId);
        devbackend::documentRoutesWrite(store(), Json{{"id", "doc1"},
                                                      {"title", "Plan"},
                                                      {"content", "Live"},
                                                      {"team_id", team.toStdString()},
                                                      {"user_id", ada.account().userId.toStdString()},
                                                      {"created_by", ada.account().userId.toStdString()}});
        devbackend::documentRoutesIndex(store(), team, QStringLiteral("doc1"));
        putDraft("d1");
    }
    void TearDown() override { process.context().webEditors = nullptr; }

    devbackend::Store& store() { return process.backend()->store(); }
    void putDraft(const char* id)
    {
        devbackend::standInPutEntityDraft(store(), Json{{"id", id},
                                                        {"entity_id", "DOC_doc1"},
                                                        {"room_id", "r1"},
                                                        {"changes", {{"content", "Old"}}},
                                                        {"snapshot", {{"content", "Old"}}}});
    }
    Json stored(const char* id) { return devbackend::standInEntityDraft(store(), QString::fromLatin1(id)); }
    std::string storedContent(const char* id)
    {
        const Json draft = stored(id);
        return draft.is_object() ? draft["snapshot"].value("content", std::string()) : std::string();
    }
    EntityDraftDocumentBody* body(const char* id, bool editable = true)
    {
        EntityDraftDocumentBodyConfig config;
        config.draft.id = QString::fromLatin1(id);
        config.draft.entityId = QStringLiteral("DOC_doc1");
        config.draft.snapshot = Json{{"content", "Old"}};
        config.editable = editable;
        auto* made = new EntityDraftDocumentBody(window.state(), std::move(config));
        made->show();
        return made;
    }
    void type(EntityDraftDocumentBody* page, const char* markdown)
    {
        page->editor()->config().onChanged(QString::fromLatin1(markdown));
    }

    test::WebEditorAllowed allowed;
    test::TestProcessContext process;
    test::FakeEngine engine;
    WebEditorHosting hosting{process.clock(), &engine};
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
};

TEST_F(EntityDraftDocumentBodyTest, LeavingWithoutAnEditSendsNothingAndAnEditIsSavedEvenWhenLeavingAtOnce)
{
    const Json before = stored("d1");
    EntityDraftDocumentBody* untouched = body("d1");
    EXPECT_EQ(untouched->objectName(), QStringLiteral("draft-body-d1"));
    delete untouched;
    process.clock().advanceMs(2500);
    test::pumpUntil([] { return false; }, 200);
    EXPECT_EQ(stored("d1"), before) << "no write, so no new fingerprint";

    EntityDraftDocumentBody* page = body("d1");
    type(page, "New text");
    delete page; // well within the 2 s
    ASSERT_TRUE(test::pumpUntil([&] { return storedContent("d1") == "New text"; }));
}

TEST_F(EntityDraftDocumentBodyTest, AFailedSaveOffersRetryUntilItSucceeds)
{
    std::unique_ptr<EntityDraftDocumentBody> page(body("d9")); // not on the server yet
    type(page.get(), "Kept");
    process.clock().advanceMs(2100);
    ASSERT_TRUE(test::pumpUntil([&] { return page->noticeShown(); }));
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("draft-body-notice"))->isHidden());

    putDraft("d9");
    page->retryButton()->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return page->saveState().status == SaveStatus::saved; }));
    EXPECT_FALSE(page->noticeShown());
    EXPECT_EQ(storedContent("d9"), "Kept");
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("draft-body-notice"))->isHidden());
}

TEST_F(EntityDraftDocumentBodyTest, AReadOnlyDraftReachesThePageNotEditableAndWithoutMentions)
{
    std::unique_ptr<EntityDraftDocumentBody> page(body("d1", false));
    WebEditorView* view = page->editor();
    EXPECT_EQ(view->config().entityId, QStringLiteral("draft-d1"));
    test::FakeHost& host = *engine.last;
    host.post(draftPageMessage("ready", Json::object()), view->hostKey());
    ASSERT_TRUE(test::pumpUntil([&] { return !host.ofType("init").isEmpty(); }));
    const Json init = host.ofType("init").last()["payload"];
    EXPECT_EQ(init["editable"], false);
    EXPECT_EQ(init["features"]["mentions"], false);
    EXPECT_EQ(init["mode"], "document");
    EXPECT_EQ(init["markdown"], "Old");
}

} // namespace
} // namespace tolvik
