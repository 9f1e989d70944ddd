#include "services/link_preview/internal_link_preview_source.h"

#include "../chat/chat_commands_backend_fixture.h"
#include "services/backend/backend_json_client.h"
#include "services/link_preview/internal_link_preview_cache.h"
#include "support/process_tokens.h"
#include "utils/prefs/preferences.h"
#include "store.h"

#include <QSignalSpy>
#include <QTemporaryDir>

namespace tolvik {
namespace {

class InternalLinkPreviewSourceTest : public test::ChatCommandsBackendTest
{
protected:
    void SetUp() override
    {
        ChatCommandsBackendTest::SetUp();
        test::showProcessTokens([this] { return token; });
        token = alice.accessToken;
        backend->store().setMeta(
            QStringLiteral("link_preview:task:t1"),
            QStringLiteral(R"({"kind": "task", "id": "t1", "title": "Fix", "status": "Open", "badges": ["High", 3],
                "avatars": [{"url": null, "name": "Ann"}, 7], "readers": ["%1"]})")
                .arg(alice.userId));
        backend->store().setMeta(QStringLiteral("link_preview:document:d1"),
                                 QStringLiteral(R"({"kind": "document", "id": "d1", "title": "Spec", "readers": []})"));
        backend->store().setMeta(QStringLiteral("link_preview:meeting:m1"),
                                 QStringLiteral(R"({"kind": "meeting", "id": "m1", "title": "Sync", "joinable": true})"));
    }
    void TearDown() override
    {
        test::hideProcessTokens();
        ChatCommandsBackendTest::TearDown();
    }

    InternalLinkPreviewState settled(InternalLinkPreviewSource& source, const InternalLinkTarget& target)
    {
        QSignalSpy spy(&source, &InternalLinkPreviewSource::previewChanged);
        if (source.state(target).phase == InternalLinkPreviewState::Phase::loading) {
            EXPECT_TRUE(spy.wait(5000));
        }
        return source.state(target);
    }

    std::optional<QString> token;
};

TEST_F(InternalLinkPreviewSourceTest, ReadersSeeThePreviewOthersGetALock)
{
    InternalLinkPreviewSource source;
    const InternalLinkTarget task{InternalLinkKind::Task, QStringLiteral("t1")};
    InternalLinkPreviewState state = settled(source, task);
    ASSERT_TRUE(state.preview);
    EXPECT_EQ(state.preview->title, QStringLiteral("Fix"));
    EXPECT_EQ(state.preview->badges, (QStringList{QStringLiteral("High"), QStringLiteral("3")}));
    ASSERT_EQ(state.preview->avatars.size(), 1);
    EXPECT_EQ(state.preview->avatars[0].name, QStringLiteral("Ann"));
    EXPECT_FALSE(source.isLocked(task));

    const InternalLinkTarget doc{InternalLinkKind::Document, QStringLiteral("d1")};
    state = settled(source, doc);
    ASSERT_TRUE(state.preview);
    EXPECT_TRUE(state.preview->locked);
    EXPECT_TRUE(state.preview->title.isEmpty());
    EXPECT_TRUE(source.isLocked(doc));

    const InternalLinkTarget meeting{InternalLinkKind::Meeting, QStringLiteral("m1")};
    state = settled(source, meeting);
    ASSERT_TRUE(state.preview);
    EXPECT_TRUE(state.preview->joinable);

    // Unknown items load to no preview; nothing is locked.
    const InternalLinkTarget share{InternalLinkKind::Share, QStringLiteral("nope")};
    state = settled(source, share);
    EXPECT_EQ(state.phase, InternalLinkPreviewState::Phase::loaded);
    EXPECT_FALSE(state.preview);
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/internal-link-preview"), "GET").size(), 4);
}

TEST_F(InternalLinkPreviewSourceTest, BadShapesAreNoPreviewAndEachTargetIsAskedOnce)
{
    int calls = 0;
    InternalLinkPreviewSource source([&calls](InternalLinkTarget) -> QCoro::Task<Json> {
        ++calls;
        co_return Json{{"title", 5}};
    });
    const InternalLinkTarget task{InternalLinkKind::Task, QStringLiteral("t9")};
    const InternalLinkPreviewState state = settled(source, task);
    EXPECT_EQ(state.phase, InternalLinkPreviewState::Phase::loaded);
    EXPECT_FALSE(state.preview);
    source.state(task);
    EXPECT_EQ(calls, 1);
    // A call invite never asks.
    EXPECT_EQ(source.state({InternalLinkKind::CallInvite, QStringLiteral("c")}).phase,
              InternalLinkPreviewState::Phase::loaded);
    EXPECT_EQ(calls, 1);
}

TEST_F(InternalLinkPreviewSourceTest, StoredPreviewsShowAtOnceAndALockRemovesThem)
{
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    const InternalLinkPreviewCache cache(&prefs);
    const InternalLinkTarget task{InternalLinkKind::Task, QStringLiteral("t1")};
    const InternalLinkTarget doc{InternalLinkKind::Document, QStringLiteral("d1")};
    InternalLinkPreview old;
    old.kind = QStringLiteral("task");
    old.id = QStringLiteral("t1");
    old.title = QStringLiteral("Old title");
    cache.putPreview(alice.userId, task, old);
    cache.putPreview(alice.userId, doc, old);
    EXPECT_EQ(InternalLinkPreviewCache::previewKey(alice.userId, task), QStringLiteral("ilp:%1:task:t1").arg(alice.userId));

    InternalLinkPreviewSource source;
    source.setPersistence(alice.userId, &cache);
    QSignalSpy spy(&source, &InternalLinkPreviewSource::previewChanged);
    ASSERT_TRUE(source.state(task).preview);
    EXPECT_EQ(source.state(task).preview->title, QStringLiteral("Old title"));
    EXPECT_EQ(source.state(doc).preview->title, QStringLiteral("Old title"));
    while (spy.size() < 2 && spy.wait(5000)) {
    }
    EXPECT_EQ(source.state(task).preview->title, QStringLiteral("Fix"));
    EXPECT_EQ(cache.preview(alice.userId, task)->title, QStringLiteral("Fix"));
    EXPECT_EQ(cache.preview(alice.userId, task)->badges, (QStringList{QStringLiteral("High"), QStringLiteral("3")}));
    // The refused document is locked and no longer stored; a lock is never stored.
    EXPECT_TRUE(source.isLocked(doc));
    EXPECT_FALSE(cache.preview(alice.userId, doc));
}

} // namespace
} // namespace tolvik
