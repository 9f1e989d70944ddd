#include "services/link_preview/internal_link_preview_source.h"

#include "../chat/chat_commands_backend_fixture.h"
#include "services/backend/backend_json_client.h"
#include "services/link_preview/internal_link_preview_cache.h"
#include "services/link_preview/internal_link_resolvers.h"
#include "support/pump_until.h"

#include <QDateTime>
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
    InternalLinkPreviewSource source{InternalLinkPreviewSource::backendFetcher([this] { return token; })};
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

    InternalLinkPreviewSource source{InternalLinkPreviewSource::backendFetcher([this] { return token; })};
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

Task internalLinkTestTask(const QString& id, const QString& title)
{
    TaskData data;
    data.id = id;
    data.title = title;
    data.status = TaskStatus::inProgress;
    data.priority = TaskPriority::high;
    TaskAssignment ann;
    ann.userName = QStringLiteral("Ann");
    ann.userAvatar = QStringLiteral("https://img.example/ann.png");
    data.questTeam = {ann, TaskAssignment{}};
    return Task(std::move(data));
}

TEST(InternalLinkResolvers, TasksDocumentsAndMeetingsBecomeCards)
{
    Task task = internalLinkTestTask(QStringLiteral("t1"), QStringLiteral("Fix the gate"));
    InternalLinkPreview card = taskToPreview(task);
    EXPECT_EQ(card.kind, QStringLiteral("task"));
    EXPECT_EQ(card.status, displayName(TaskStatus::inProgress));
    EXPECT_EQ(card.badges, QStringList{displayName(TaskPriority::high)});
    ASSERT_EQ(card.avatars.size(), 2);
    EXPECT_EQ(card.avatars[0], (InternalLinkAvatar{QStringLiteral("https://img.example/ann.png"), QStringLiteral("Ann")}));
    EXPECT_EQ(card.avatars[1].name, QString());
    EXPECT_EQ(card.deepLink, QStringLiteral("/app/tasks/t1"));
    EXPECT_FALSE(card.subtitle || card.joinable || card.locked);
    TaskData due = *task;
    due.priority = TaskPriority::none;
    due.dueDate = Instant::fromSeconds(QDateTime(QDate(2026, 3, 9), QTime(12, 0)).toSecsSinceEpoch());
    card = taskToPreview(Task(due));
    ASSERT_EQ(card.badges.size(), 1);
    EXPECT_TRUE(card.badges[0].startsWith(QStringLiteral("Due ")));
    EXPECT_TRUE(card.badges[0].endsWith(QStringLiteral(" 9")));

    Document document;
    document.id = QStringLiteral("d1");
    document.title = QStringLiteral("Handbook");
    document.content = QString(141, QLatin1Char('w'));
    InternalLinkPreview page = documentToPreview(document);
    EXPECT_EQ(page.subtitle, QString(140, QLatin1Char('w')));
    EXPECT_EQ(page.deepLink, QStringLiteral("/app/docs/d1"));
    EXPECT_EQ(page.status, documentStatusWire(document.status));
    document.content = QString();
    EXPECT_EQ(documentToPreview(document).subtitle, std::nullopt);
    document.content = QString(140, QLatin1Char('w'));
    EXPECT_EQ(documentToPreview(document).subtitle, QString(140, QLatin1Char('w')));

    const Instant now = Instant::fromSeconds(1'800'000'000);
    ScheduledCall meeting;
    meeting.id = QStringLiteral("harbour-sync");
    meeting.title = QStringLiteral("Harbour sync");
    meeting.scheduledStart = now.plusMillis(-90 * 60 * 1000);
    meeting.status = ScheduledCallStatus::started;
    meeting.people = {CalendarPerson{}};
    const std::optional<InternalLinkPreview> call = resolveMeeting(meeting.id, {meeting}, now);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->subtitle, QStringLiteral("1h ago \u00b7 started"));
    EXPECT_EQ(call->status, QStringLiteral("started"));
    EXPECT_TRUE(call->joinable);
    EXPECT_EQ(call->badges, QStringList{QStringLiteral("1 participants")});
    EXPECT_EQ(call->deepLink, QStringLiteral("/meet/harbour-sync"));
    meeting.status = ScheduledCallStatus::completed;
    EXPECT_FALSE(meetingToPreview(meeting, meeting.id, now).joinable);
    EXPECT_EQ(resolveMeeting(QStringLiteral("other"), {meeting}, now), std::nullopt);
}

TEST(InternalLinkResolvers, RelativeMeetingTimeReadsTheNearestUnit)
{
    const Instant now = Instant::fromSeconds(1'800'000'000);
    const auto at = [now](qint64 seconds) { return now.plusMillis(seconds * 1000); };
    struct Case
    {
        qint64 seconds;
        const char* text;
    };
    const Case cases[] = {
        {0, "now"},         {59, "now"},         {-59, "now"},       {60, "in 1m"},      {-61, "1m ago"},
        {59 * 60, "in 59m"}, {3600, "in 1h"},     {-5400, "1h ago"},  {23 * 3600 + 3599, "in 23h"},
        {86400, "in 1d"},    {-6 * 86400, "6d ago"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(relativeMeetingTime(at(c.seconds), now), QString::fromLatin1(c.text));
    }
    // A week or more away: the date and the time.
    const QString far = relativeMeetingTime(at(8 * 86400), now);
    EXPECT_FALSE(far.contains(QLatin1String("in ")) || far.contains(QLatin1String("ago")));
    EXPECT_TRUE(far.contains(QLatin1Char(' ')));
}

TEST_F(InternalLinkPreviewSourceTest, TheWindowsTasksAnswerFirstThenTheFetchThenTheBackend)
{
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    const InternalLinkPreviewCache cache(&prefs);
    backend->store().setMeta(QStringLiteral("link_preview:task:t2"),
                             QStringLiteral(R"({"kind": "task", "id": "t2", "title": "Hidden", "readers": []})"));
    QStringList fetched;
    InternalLinkLocalSources local;
    local.loadedTasks = [] { return QList<Task>{internalLinkTestTask(QStringLiteral("t7"), QStringLiteral("Loaded"))}; };
    local.fetchTask = [&fetched](QString id) -> QCoro::Task<std::optional<Task>> {
        fetched.append(id);
        co_return std::nullopt;
    };
    InternalLinkPreviewSource source{InternalLinkPreviewSource::backendFetcher([this] { return token; })};
    source.setPersistence(alice.userId, &cache);
    source.setLocalSources(local);

    const InternalLinkTarget loaded{InternalLinkKind::Task, QStringLiteral("t7")};
    InternalLinkPreviewState state = settled(source, loaded);
    ASSERT_TRUE(state.preview);
    EXPECT_EQ(state.preview->title, QStringLiteral("Loaded"));
    EXPECT_TRUE(fetched.isEmpty());
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/internal-link-preview")).isEmpty());
    EXPECT_EQ(cache.preview(alice.userId, loaded)->title, QStringLiteral("Loaded"));

    // A newer copy of a shown item replaces it; an item never shown is not loaded by it.
    InternalLinkPreview renamed = *state.preview;
    renamed.title = QStringLiteral("Renamed in a pane");
    QSignalSpy changes(&source, &InternalLinkPreviewSource::previewChanged);
    source.takeLocal(loaded, renamed);
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(source.state(loaded).preview, renamed);
    EXPECT_EQ(cache.preview(alice.userId, loaded), renamed);
    const InternalLinkTarget unseen{InternalLinkKind::Document, QStringLiteral("d-unseen")};
    source.takeLocal(unseen, renamed);
    EXPECT_EQ(changes.size(), 1);
    EXPECT_FALSE(cache.preview(alice.userId, unseen));

    // Not loaded, not fetched: the backend refuses, so the card is locked and nothing is stored.
    const InternalLinkTarget hidden{InternalLinkKind::Task, QStringLiteral("t2")};
    state = settled(source, hidden);
    ASSERT_TRUE(state.preview);
    EXPECT_TRUE(state.preview->locked);
    EXPECT_EQ(fetched, QStringList{QStringLiteral("t2")});
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/internal-link-preview")).size(), 1);
    EXPECT_FALSE(prefs.contains(InternalLinkPreviewCache::previewKey(alice.userId, hidden)));

    // A meeting the window does not hold is asked of the backend; its 403 is no preview, not a lock.
    local.upcomingMeetings = [] { return QList<ScheduledCall>{}; };
    source.setLocalSources(local);
    backend->store().setMeta(QStringLiteral("link_preview:meeting:m2"),
                             QStringLiteral(R"({"kind": "meeting", "id": "m2", "title": "Closed", "readers": []})"));
    const InternalLinkTarget meeting{InternalLinkKind::Meeting, QStringLiteral("m2")};
    state = settled(source, meeting);
    EXPECT_EQ(state.phase, InternalLinkPreviewState::Phase::loaded);
    EXPECT_FALSE(state.preview);
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/internal-link-preview")).size(), 2);
}

TEST_F(InternalLinkPreviewSourceTest, SignedOutPreviewsLiveUnderTheirOwnKeysAndNothingIsAsked)
{
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    const InternalLinkPreviewCache cache(&prefs);
    token.reset();
    const InternalLinkTarget task{InternalLinkKind::Task, QStringLiteral("t1")};
    EXPECT_TRUE(InternalLinkPreviewCache::previewKey(QStringLiteral("_"), task).startsWith(QStringLiteral("ilp:_:")));
    InternalLinkPreview stored;
    stored.kind = QStringLiteral("task");
    stored.id = QStringLiteral("t1");
    stored.title = QStringLiteral("Kept from before");
    cache.putPreview(QStringLiteral("_"), task, stored);

    InternalLinkPreviewSource source{InternalLinkPreviewSource::backendFetcher([this] { return token; })};
    source.setPersistence(QStringLiteral("_"), &cache);
    EXPECT_EQ(source.state(task).preview, stored);
    const InternalLinkTarget other{InternalLinkKind::Document, QStringLiteral("d1")};
    const InternalLinkPreviewState state = settled(source, other);
    EXPECT_FALSE(state.preview);
    ASSERT_TRUE(test::pumpUntil([&] { return source.state(task).phase == InternalLinkPreviewState::Phase::loaded; }));
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/internal-link-preview")).isEmpty());
    // The stored preview is left as it was: the refresh found nothing.
    EXPECT_EQ(cache.preview(QStringLiteral("_"), task), stored);
    EXPECT_FALSE(cache.preview(alice.userId, task));
}

TEST(InternalLinkPreviewCache, KeepsTheNewestFiveHundredPerUser)
{
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    const InternalLinkPreviewCache cache(&prefs);
    const auto target = [](int i) { return InternalLinkTarget{InternalLinkKind::Task, QString::number(i)}; };
    InternalLinkPreview preview;
    preview.kind = QStringLiteral("task");
    for (int i = 0; i < InternalLinkPreviewCache::kMaxPreviews; ++i)
        cache.putPreview(QStringLiteral("u1"), target(i), preview);
    cache.putPreview(QStringLiteral("u2"), target(0), preview);
    // Rewriting the oldest makes it the newest; the next write then drops the second oldest.
    cache.putPreview(QStringLiteral("u1"), target(0), preview);
    cache.putPreview(QStringLiteral("u1"), target(1000), preview);
    EXPECT_TRUE(cache.preview(QStringLiteral("u1"), target(0)));
    EXPECT_FALSE(cache.preview(QStringLiteral("u1"), target(1)));
    EXPECT_TRUE(cache.preview(QStringLiteral("u1"), target(2)));
    EXPECT_TRUE(cache.preview(QStringLiteral("u1"), target(1000)));
    EXPECT_TRUE(cache.preview(QStringLiteral("u2"), target(0)));
    int stored = 0;
    for (const QString& key : prefs.keys())
        stored += key.startsWith(QStringLiteral("ilp:u1:task:")) ? 1 : 0;
    EXPECT_EQ(stored, InternalLinkPreviewCache::kMaxPreviews);

    // A lock removes the stored preview and asks for a reload; nothing keeps it; a preview replaces it.
    EXPECT_FALSE(settlePersistedPreview(cache, QStringLiteral("u1"), target(2), std::nullopt));
    EXPECT_TRUE(cache.preview(QStringLiteral("u1"), target(2)));
    InternalLinkPreview locked = preview;
    locked.locked = true;
    EXPECT_TRUE(settlePersistedPreview(cache, QStringLiteral("u1"), target(2), locked));
    EXPECT_FALSE(cache.preview(QStringLiteral("u1"), target(2)));
    InternalLinkPreview renamed = preview;
    renamed.title = QStringLiteral("Renamed");
    EXPECT_FALSE(settlePersistedPreview(cache, QStringLiteral("u1"), target(3), renamed));
    EXPECT_EQ(cache.preview(QStringLiteral("u1"), target(3))->title, QStringLiteral("Renamed"));
}

} // namespace
} // namespace tolvik
