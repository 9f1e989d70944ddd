#include "providers/chat/composer/link_previews_notifier.h"

#include "../../services/chat/chat_commands_backend_fixture.h"
#include "services/backend/backend_json_client.h"
#include "store.h"
#include "utils/async/completer.h"
#include "utils/prefs/preferences.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace tolvik {
namespace {

// The stand-in shows task t1 to alice only; bob is refused it.
class LinkPreviewsNotifierTest : public test::ChatCommandsBackendTest
{
protected:
    void SetUp() override
    {
        ChatCommandsBackendTest::SetUp();
        backend->store().setMeta(QStringLiteral("link_preview:task:t1"),
                                 QStringLiteral(R"({"kind": "task", "id": "t1", "title": "Fix", "readers": ["%1"]})")
                                     .arg(alice.userId));
    }

    static InternalLinkPreviewState settled(InternalLinkPreviewSource& source, const InternalLinkTarget& target)
    {
        QSignalSpy spy(&source, &InternalLinkPreviewSource::previewChanged);
        if (source.state(target).phase == InternalLinkPreviewState::Phase::loading) {
            EXPECT_TRUE(spy.wait(5000));
        }
        return source.state(target);
    }

    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    std::optional<QString> token;
    const InternalLinkTarget task{InternalLinkKind::Task, QStringLiteral("t1")};
};

TEST_F(LinkPreviewsNotifierTest, AnAccountSwitchEmptiesThePreviewsAndTheNextAccountNeverSeesTheLastOnes)
{
    const InternalLinkPreviewCache cache(&prefs);
    LinkPreviewsNotifier holder(InternalLinkPreviewSource::backendFetcher([this] { return token; }), cache);
    InternalLinkPreviewSource* previews = holder.previews();

    token = alice.accessToken;
    holder.setUser(alice.userId);
    InternalLinkPreviewState state = settled(*previews, task);
    ASSERT_TRUE(state.preview);
    EXPECT_EQ(state.preview->title, QStringLiteral("Fix"));
    ASSERT_TRUE(cache.preview(alice.userId, task));

    // Bob starts from nothing: neither alice's loaded preview nor her stored one.
    token = bob.accessToken;
    holder.setUser(bob.userId);
    EXPECT_EQ(holder.state(), std::optional<QString>(bob.userId));
    state = previews->state(task);
    EXPECT_EQ(state.phase, InternalLinkPreviewState::Phase::loading);
    EXPECT_FALSE(state.preview);
    state = settled(*previews, task);
    ASSERT_TRUE(state.preview);
    EXPECT_TRUE(state.preview->locked);
    EXPECT_TRUE(state.preview->title.isEmpty());
    EXPECT_FALSE(cache.preview(bob.userId, task));

    // Alice again: her own stored preview shows at once.
    token = alice.accessToken;
    holder.setUser(alice.userId);
    state = previews->state(task);
    ASSERT_TRUE(state.preview);
    EXPECT_EQ(state.preview->title, QStringLiteral("Fix"));
    EXPECT_FALSE(state.preview->locked);
    settled(*previews, task);

    // Signed out: nothing of alice's is shown, nothing is asked, and what is kept lives under "_".
    const qsizetype asked = backend->requestsTo(QStringLiteral("/api/v1/internal-link-preview")).size();
    token.reset();
    holder.setUser(std::nullopt);
    EXPECT_FALSE(settled(*previews, task).preview);
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/internal-link-preview")).size(), asked);
    InternalLinkPreview kept;
    kept.kind = QStringLiteral("task");
    kept.id = QStringLiteral("t2");
    kept.title = QStringLiteral("Kept signed out");
    const InternalLinkTarget other{InternalLinkKind::Task, QStringLiteral("t2")};
    cache.putPreview(QStringLiteral("_"), other, kept);
    EXPECT_TRUE(prefs.contains(QStringLiteral("ilp:_:task:t2")));
    EXPECT_EQ(previews->state(other).preview, kept);
}

TEST(LinkPreviewsNotifier, ALoadStillOutForTheLastAccountNeverLands)
{
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    const InternalLinkPreviewCache cache(&prefs);
    QList<Completer<Json>> pending;
    LinkPreviewsNotifier holder(
        [&pending](InternalLinkTarget) -> QCoro::Task<Json> {
            Completer<Json> answer;
            pending.append(answer);
            co_return co_await answer.task();
        },
        cache);
    const InternalLinkTarget task{InternalLinkKind::Task, QStringLiteral("t1")};
    const auto answer = [&pending](int index, const char* title) {
        pending[index].complete(Json{{"kind", "task"}, {"id", "t1"}, {"title", title}});
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    };

    holder.setUser(QStringLiteral("u1"));
    holder.previews()->state(task);
    holder.setUser(QStringLiteral("u2"));
    holder.previews()->state(task);
    ASSERT_EQ(pending.size(), 2);

    answer(0, "Seen by u1");
    EXPECT_FALSE(holder.previews()->state(task).preview);
    EXPECT_FALSE(cache.preview(QStringLiteral("u2"), task));
    EXPECT_FALSE(cache.preview(QStringLiteral("u1"), task));

    answer(1, "Seen by u2");
    ASSERT_TRUE(holder.previews()->state(task).preview);
    EXPECT_EQ(holder.previews()->state(task).preview->title, QStringLiteral("Seen by u2"));
    EXPECT_EQ(cache.preview(QStringLiteral("u2"), task)->title, QStringLiteral("Seen by u2"));
    // Binding the same account again keeps what it has.
    holder.setUser(QStringLiteral("u2"));
    EXPECT_TRUE(holder.previews()->state(task).preview);
    EXPECT_EQ(pending.size(), 2);
}

} // namespace
} // namespace tolvik
