#include "services/documents/document_editor_session.h"

#include "database/cache/document_cache_helper.h"
#include "database/cache_test_support.h"
#include "services/documents/document_draft_store.h"
#include "services/documents/document_exceptions.h"
#include "services/documents/pending_document_creates.h"
#include "support/fakes/fake_clock.h"
#include "support/full_disk.h"
#include "support/small_disk.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "utils/cache/content_hash.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSet>

#include <functional>

namespace tolvik {
namespace {

struct SentSave
{
    Json patch;
    std::optional<QString> base;
};

class DocumentEditorSessionTest : public test::CacheFolderTest
{
protected:
    void TearDown() override
    {
        sessions.reset();
        test::drainEvents();
        test::waitForTask(cache.close());
    }

    Document page() const
    {
        Document document;
        document.id = QStringLiteral("doc-1");
        document.title = QStringLiteral("Plan");
        document.content = QStringLiteral("first");
        return document;
    }

    std::unique_ptr<DocumentEditorSession> make()
    {
        DocumentEditorSession::Deps deps;
        deps.save = [this](QString, Json patch, std::optional<QString> base) -> QCoro::Task<Document> {
            sent.append({patch, base});
            if (hold) {
                const Completer<void> held = *hold;
                co_await held.task();
            }
            if (fail)
                fail();
            Document saved = page();
            saved.content = QString::fromStdString(patch.value("content", std::string("first")));
            saved.contentSha256 = QStringLiteral("hash-%1").arg(sent.size());
            co_return saved;
        };
        deps.isOnline = [this] { return online; };
        deps.store = &store;
        deps.creates = &creates;
        deps.clock = &clock;
        deps.scheduler = &clock;
        return std::make_unique<DocumentEditorSession>(page(), QStringLiteral("hash-0"), QStringLiteral("alice"), deps);
    }
    DocumentEditorSession& open()
    {
        return sessions->open([this] { return make(); }, QStringLiteral("doc-1"), QStringLiteral("alice"));
    }
    // Moves virtual time on while letting the database thread answer.
    void advance(qint64 ms)
    {
        for (qint64 step = 0; step < ms; step += 50) {
            clock.advanceMs(std::min<qint64>(50, ms - step));
            test::drainEvents();
        }
    }
    std::optional<DocumentDraft> storedDraft()
    {
        return test::waitForTask(store.get(QStringLiteral("doc-1"), QStringLiteral("alice")));
    }
    // A bound for work on the database thread and loopback, not a figure: loaded two-core machines
    // have taken over 3 s.
    bool settle(const std::function<bool()>& done) { return test::pumpUntil(done, 20000); }

    test::FakeClock clock;
    // Before the cache, so its file can be made full.
    test::FullDisk disk;
    DocumentCacheHelper cache{QStringLiteral("u1")};
    DocumentDraftStore store{cache};
    PendingDocumentCreates creates;
    std::unique_ptr<DocumentEditorSessions> sessions = std::make_unique<DocumentEditorSessions>();
    QList<SentSave> sent;
    std::function<void()> fail;
    // Set: saves are answered only once it completes.
    std::optional<Completer<void>> hold;
    bool online = true;
};

TEST_F(DocumentEditorSessionTest, PanesShareOneSessionAndTheLastCloseDisposesIt)
{
    DocumentEditorSession& first = open();
    DocumentEditorSession& second = open();
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(sessions->uses(QStringLiteral("doc-1"), QStringLiteral("alice")), 2);
    EXPECT_FALSE(test::waitForTask(sessions->close(first)));
    first.editContent(QStringLiteral("still saving"));
    EXPECT_TRUE(test::waitForTask(sessions->close(second)));
    EXPECT_EQ(sessions->find(QStringLiteral("doc-1"), QStringLiteral("alice")), nullptr);
    // The pending edit went out with the dispose.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].patch, (Json{{"content", "still saving"}}));
}

TEST_F(DocumentEditorSessionTest, TypingWritesTheDraftAsItGoesAndSavesOnce2sAfterTheLastKey)
{
    DocumentEditorSession& session = open();
    QString text = QStringLiteral("first");
    // Each write stamps the draft with the virtual time: distinct stamps count the writes.
    QSet<qint64> stamps;
    for (int key = 0; key < 20; ++key) {
        text += QLatin1Char('x');
        session.editContent(text);
        advance(50);
        if (const std::optional<DocumentDraft> draft = storedDraft())
            stamps.insert(draft->updatedAt.micros());
    }
    // About one write per 300 ms of typing: neither one per keystroke nor one at the end.
    EXPECT_GE(stamps.size(), 3);
    EXPECT_LE(stamps.size(), 4);
    EXPECT_TRUE(sent.isEmpty());
    advance(1800);
    EXPECT_TRUE(sent.isEmpty());
    advance(300);
    ASSERT_TRUE(settle([&] { return sent.size() == 1; }));
    EXPECT_EQ(sent[0].patch, (Json{{"content", text.toStdString()}}));
    EXPECT_EQ(sent[0].base, QStringLiteral("hash-0"));
    // The saved draft is gone, and the next save starts from the server's new hash.
    ASSERT_TRUE(settle([&] { return session.saveState().status == SaveStatus::saved; }));
    EXPECT_FALSE(storedDraft());
    EXPECT_EQ(session.baseContentSha256(), QStringLiteral("hash-1"));
}

TEST_F(DocumentEditorSessionTest, BlankTitlesAreNeverSentAndAnEmptiedTextIsSentWithItsHash)
{
    DocumentEditorSession& session = open();
    session.editTitle(QStringLiteral("   "));
    advance(2100);
    test::drainEvents();
    EXPECT_TRUE(sent.isEmpty());

    session.editContent(QString());
    advance(2100);
    ASSERT_TRUE(settle([&] { return sent.size() == 1; }));
    EXPECT_EQ(sent[0].patch, (Json{{"content", ""}}));
    EXPECT_EQ(sent[0].base, QStringLiteral("hash-0"));
    ASSERT_TRUE(settle([&] { return session.saveState().status == SaveStatus::saved; }));

    // A title-only save carries no hash.
    session.editTitle(QStringLiteral("  Plan v2 "));
    advance(2100);
    ASSERT_TRUE(settle([&] { return sent.size() == 2; }));
    EXPECT_EQ(sent[1].patch, (Json{{"title", "Plan v2"}}));
    EXPECT_EQ(sent[1].base, std::nullopt);
}

TEST_F(DocumentEditorSessionTest, AConflictStopsSavingUntilTheServersCopyIsTaken)
{
    DocumentEditorSession& session = open();
    fail = [] { throw DocumentModifiedException(QStringLiteral("changed"), std::nullopt); };
    session.editContent(QStringLiteral("mine"));
    advance(2100);
    ASSERT_TRUE(settle([&] { return session.saveState().status == SaveStatus::error; }));
    EXPECT_EQ(session.saveState().message, DocumentEditorSession::kConflictText);
    EXPECT_TRUE(session.conflict());
    EXPECT_EQ(session.conflictText(), QStringLiteral("mine"));
    ASSERT_TRUE(settle([&] {
        const std::optional<DocumentDraft> draft = storedDraft();
        return draft && draft->state == DocumentDraftState::conflict;
    }));

    fail = nullptr;
    session.editContent(QStringLiteral("mine, more"));
    advance(2100);
    test::drainEvents();
    EXPECT_EQ(sent.size(), 1);

    Document server = page();
    server.content = QStringLiteral("theirs");
    server.contentSha256 = QStringLiteral("server-hash");
    test::waitForTask(session.acceptServerCopy(server, QStringLiteral("theirs")));
    EXPECT_FALSE(session.conflict());
    EXPECT_FALSE(storedDraft());
    session.editContent(QStringLiteral("theirs, edited"));
    advance(2100);
    ASSERT_TRUE(settle([&] { return sent.size() == 2; }));
    EXPECT_EQ(sent[1].base, QStringLiteral("server-hash"));
}

// A resend of a save that landed while its answer was lost (the app killed right after it, the
// connection dropped): the server refuses it as stale while holding this very text. That is a
// save, not a conflict: nothing is refused, the draft goes and the next save builds on it.
TEST_F(DocumentEditorSessionTest, AResendOfATextTheServerHoldsAlreadyCountsAsSaved)
{
    DocumentEditorSession& session = open();
    fail = [] {
        throw DocumentModifiedException(QStringLiteral("changed"), std::nullopt,
                                        contentSha256(std::optional<QString>(QStringLiteral("mine"))));
    };
    session.editContent(QStringLiteral("mine"));
    advance(2100);
    ASSERT_TRUE(settle([&] { return sent.size() == 1 && session.saveState().status != SaveStatus::saving; }));
    ASSERT_TRUE(settle([&] { return !storedDraft(); }));
    EXPECT_FALSE(session.conflict());
    EXPECT_NE(session.saveState().status, SaveStatus::error);
    EXPECT_FALSE(session.hasUnsavedEdits());
    EXPECT_EQ(session.baseContentSha256(), contentSha256(std::optional<QString>(QStringLiteral("mine"))));

    // Another text the server does not hold is still a conflict.
    fail = [] { throw DocumentModifiedException(QStringLiteral("changed"), std::nullopt, QStringLiteral("other-hash")); };
    session.editContent(QStringLiteral("mine, more"));
    advance(2100);
    ASSERT_TRUE(settle([&] { return session.conflict(); }));
}

TEST_F(DocumentEditorSessionTest, OfflineEditsWaitToBeSentUntilTheResendSendsThem)
{
    DocumentEditorSession& session = open();
    online = false;
    fail = [] { throw DocumentSaveUnreachableException(QStringLiteral("no route")); };
    session.editContent(QStringLiteral("on the train"));
    advance(2100);
    ASSERT_TRUE(settle([&] { return sent.size() == 1 && session.keptOffline(); }));
    EXPECT_EQ(session.saveState().status, SaveStatus::waiting);
    advance(500); // the engine's "saved" hold passes; the edits are still not on the server
    EXPECT_EQ(session.saveState().status, SaveStatus::waiting);
    const std::optional<DocumentDraft> draft = storedDraft();
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->state, DocumentDraftState::pending);
    EXPECT_EQ(draft->content, QStringLiteral("on the train"));

    online = true;
    fail = nullptr;
    test::waitForTask(session.resendUnsaved());
    ASSERT_TRUE(settle([&] { return !session.keptOffline(); }));
    EXPECT_EQ(sent.last().patch, (Json{{"content", "on the train"}}));
    EXPECT_EQ(session.saveState().status, SaveStatus::saved);
    ASSERT_TRUE(settle([&] { return !storedDraft(); }));
}

// The disk fills while the server is away: the pane says the paragraph is kept nowhere rather
// than "waiting", and it goes out once either comes back (the disk: as a stored draft first).
TEST_F(DocumentEditorSessionTest, AParagraphTheDiskCannotKeepIsSaidSoAndStillGoesOutOnce)
{
    struct Case
    {
        const char* what;
        bool diskFirst; // else the server answers while the disk is still full
    };
    for (const Case c : {Case{"the disk frees first", true}, Case{"the server answers first", false}}) {
        SCOPED_TRACE(c.what);
        sent.clear();
        disk.setFull(false);
        const QString text = QStringLiteral("A paragraph typed on a full disk, ") + QString::fromLatin1(c.what);
        DocumentEditorSession& session = open();
        fail = [] { throw DocumentSaveUnreachableException(QStringLiteral("connection refused")); };
        disk.setFull(true);
        session.editContent(text);
        advance(2100);
        ASSERT_TRUE(settle([&] { return sent.size() == 1 && session.keptOffline(); }));
        EXPECT_EQ(session.saveState().status, SaveStatus::error);
        EXPECT_EQ(session.saveState().message.value_or(QString()),
                  QStringLiteral("Not saved on this device: the disk is full."));
        EXPECT_EQ(session.content(), text) << "the text stays in the editor";
        EXPECT_EQ(session.unkeptOnDevice().value_or(QString()), QStringLiteral("Not saved on this device: the disk is full."));

        if (c.diskFirst) {
            disk.setFull(false);
            advance(5100);
            ASSERT_TRUE(settle([&] { return storedDraft() && storedDraft()->content == text; }));
            EXPECT_EQ(session.saveState().status, SaveStatus::waiting);
            EXPECT_FALSE(session.unkeptOnDevice()) << "the disk holds it now";
        }
        fail = nullptr;
        const qsizetype before = sent.size();
        advance(5100);
        ASSERT_TRUE(settle([&] { return !session.keptOffline(); }));
        EXPECT_EQ(sent.size(), before + 1);
        EXPECT_EQ(sent.last().patch, (Json{{"content", text.toStdString()}}));
        // Saved, or already past the "saved" hold: nothing left to tell.
        EXPECT_TRUE(settle([&] {
            const SaveStatus status = session.saveState().status;
            return status == SaveStatus::saved || status == SaveStatus::idle;
        })) << int(session.saveState().status);
        EXPECT_FALSE(session.unkeptOnDevice()) << "the server holds it now";
        disk.setFull(false);
        sessions = std::make_unique<DocumentEditorSessions>();
        test::drainEvents();
    }
}

// The same on a real small disk: the test program runs again as a child with a tmpfs of its own
// for the account's files (SmallDiskRun), so the refusal is the file system's own.
class DocumentEditorSessionSmallDiskTest : public DocumentEditorSessionTest
{
protected:
    DocumentEditorSessionSmallDiskTest()
    {
        if (!test::SmallDiskRun::folder().isEmpty())
            setAppDatabasesPathForTesting(test::SmallDiskRun::folder());
    }
};

// Typing goes on after the disk is full and the server is away: the page says what it could not
// keep, the text stays in the editor, the draft kept before stays whole, and once there is room the
// draft holds everything typed (what a kill would leave) and goes out once the server answers.
TEST_F(DocumentEditorSessionSmallDiskTest, TypingOnARealFullDiskIsToldKeptOnceThereIsRoomAndSavedOnce)
{
    const QString small = test::SmallDiskRun::folder();
    if (small.isEmpty()) {
        const test::SmallDiskRun run(4 * 1024 * 1024, QStringLiteral("DocumentEditorSessionSmallDiskTest.*"));
        if (!run.ran())
            GTEST_SKIP() << "no small file system here: " << run.why().toStdString();
        EXPECT_TRUE(run.passed()) << run.output().toStdString();
        return;
    }
    DocumentEditorSession& session = open();
    fail = [] { throw DocumentSaveUnreachableException(QStringLiteral("connection refused")); };
    QString text = QStringLiteral("Kept before the disk filled.");
    session.editContent(text);
    advance(2100);
    ASSERT_TRUE(settle([&] { return storedDraft() && storedDraft()->content == text; }));
    const QString keptBefore = text;

    ASSERT_TRUE(test::SmallDisk::fillFolder(small));
    // Paragraphs until the disk refuses one: pages the file already has take the first.
    const QString paragraph = QStringLiteral("\n\nA paragraph typed on a full disk. ").repeated(40);
    for (int i = 0; i < 200 && session.saveState().status != SaveStatus::error; ++i) {
        text += paragraph;
        session.editContent(text);
        advance(400);
        test::pumpUntil([&] { return session.saveState().status == SaveStatus::error; }, 50);
    }
    ASSERT_TRUE(settle([&] { return session.saveState().status == SaveStatus::error; })) << "nothing said the disk was full";
    EXPECT_EQ(session.saveState().message.value_or(QString()), QStringLiteral("Not saved on this device: the disk is full."));
    EXPECT_EQ(session.content(), text) << "the text stays in the editor";
    const std::optional<DocumentDraft> whole = storedDraft();
    ASSERT_TRUE(whole) << "the draft kept before the disk filled is gone";
    EXPECT_TRUE(whole->content.startsWith(keptBefore));

    // Room again: the next resend keeps the draft first, then the server takes the text once.
    ASSERT_TRUE(QFile::remove(small + QStringLiteral("/.filler")));
    advance(5100);
    ASSERT_TRUE(settle([&] { return storedDraft() && storedDraft()->content == text; })) << "what was typed is not kept";
    EXPECT_EQ(session.saveState().status, SaveStatus::waiting);
    fail = nullptr;
    const qsizetype before = sent.size();
    advance(5100);
    ASSERT_TRUE(settle([&] { return !session.keptOffline(); }));
    EXPECT_EQ(sent.size(), before + 1);
    EXPECT_EQ(sent.last().patch, (Json{{"content", text.toStdString()}}));
    EXPECT_TRUE(settle([&] { return !storedDraft(); })) << "the saved text's draft stays";
}

TEST_F(DocumentEditorSessionTest, AnEditTheServerDidNotAnswerWhileOnlineWaitsAndGoesOutOnceItAnswersAgain)
{
    DocumentEditorSession& session = open();
    // Connected, but the server is away: not an error, and no connectivity change will come.
    fail = [] { throw DocumentSaveUnreachableException(QStringLiteral("connection refused")); };
    session.editContent(QStringLiteral("paragraph one\n\nparagraph two"));
    advance(2100);
    ASSERT_TRUE(settle([&] { return sent.size() == 1 && session.keptOffline(); }));
    EXPECT_EQ(session.saveState().status, SaveStatus::waiting);
    advance(8000); // it keeps trying while the server is away, and keeps the text
    ASSERT_TRUE(settle([&] { return sent.size() > 1; }));
    EXPECT_EQ(session.saveState().status, SaveStatus::waiting);

    fail = nullptr;
    const qsizetype before = sent.size();
    advance(5100);
    ASSERT_TRUE(settle([&] { return !session.keptOffline(); }));
    EXPECT_EQ(sent.size(), before + 1) << "sent once when the server answers again";
    EXPECT_EQ(sent.last().patch, (Json{{"content", "paragraph one\n\nparagraph two"}}));
    // Saved, or saved and already back to idle: on a loaded machine the answer can land early in
    // the advance above, and the saved state's hold runs out on the virtual clock before this looks.
    ASSERT_TRUE(settle([&] {
        const SaveStatus status = session.saveState().status;
        return status == SaveStatus::saved || status == SaveStatus::idle;
    })) << int(session.saveState().status);
    advance(12000);
    EXPECT_EQ(sent.size(), before + 1) << "nothing more once it landed";
}

TEST_F(DocumentEditorSessionTest, SavesOfAPageBeingCreatedWaitAndARetriedCreationSendsThem)
{
    Completer<std::optional<Document>> attempt;
    auto held = [](Completer<std::optional<Document>> c) -> QCoro::Task<std::optional<Document>> {
        co_return co_await c.task();
    };
    spawn([](PendingDocumentCreates& c, QCoro::Task<std::optional<Document>> a) -> QCoro::Task<void> {
        co_await c.track(QStringLiteral("doc-1"), std::move(a));
    }(creates, held(attempt)), "test.create");
    DocumentEditorSession& session = open();
    session.editContent(QStringLiteral("typed early"));
    advance(2100);
    test::drainEvents();
    EXPECT_TRUE(sent.isEmpty());

    creates.markFailed(QStringLiteral("doc-1"), QStringLiteral("server down"));
    attempt.complete(std::nullopt);
    ASSERT_TRUE(settle([&] { return session.saveState().status == SaveStatus::error; }));
    EXPECT_EQ(session.saveState().message, DocumentEditorSession::kNotCreatedText);
    EXPECT_TRUE(sent.isEmpty());
    ASSERT_TRUE(storedDraft());

    // The library's retry makes the page: the kept edits go without another keystroke.
    Document made = page();
    auto madeNow = [](Document d) -> QCoro::Task<std::optional<Document>> { co_return d; };
    test::waitForTask(creates.track(QStringLiteral("doc-1"), madeNow(made)));
    ASSERT_TRUE(settle([&] { return sent.size() == 1; }));
    EXPECT_EQ(sent[0].patch, (Json{{"content", "typed early"}}));
}

TEST_F(DocumentEditorSessionTest, ASaveAnsweredAfterTheAccountWentTouchesNoneOfItsStores)
{
    DocumentEditorSession& first = open();
    hold = Completer<void>();
    first.editContent(QStringLiteral("in flight"));
    spawn([](DocumentEditorSessions& s, DocumentEditorSession& d) -> QCoro::Task<void> {
        co_await s.close(d);
    }(*sessions, first), "test.close");
    ASSERT_TRUE(settle([&] { return sent.size() == 1; }));
    const std::optional<DocumentDraft> kept = storedDraft();
    ASSERT_TRUE(kept);

    // Signing out takes the account's sessions (and then its stores) while the save is out.
    sessions.reset();
    hold->complete();
    test::drainEvents();
    advance(3000);
    // The answer settles nothing: the draft is as the close left it, and nothing more is sent.
    EXPECT_EQ(storedDraft(), kept);
    EXPECT_EQ(sent.size(), 1);
}

// A flush or a save now whose session goes (a sign-out) while its draft is written: the draft
// keeps the text, and nothing is sent through the gone session.
TEST_F(DocumentEditorSessionTest, AFlushOrSaveWhoseSessionWentDuringItsDraftWriteSendsNothing)
{
    for (const bool flush : {true, false}) {
        SCOPED_TRACE(flush ? "flush" : "save now");
        auto owned = make();
        const QString typed = flush ? QStringLiteral("flushed") : QStringLiteral("saved now");
        owned->editContent(typed);
        QCoro::Task<void> writing = flush ? owned->flush() : owned->saveNow();
        ASSERT_FALSE(writing.isReady()) << "the draft is on the database thread";
        owned.reset();
        test::waitForTask(std::move(writing), 20000);
        advance(3000);
        EXPECT_TRUE(sent.isEmpty());
        const std::optional<DocumentDraft> kept = storedDraft();
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->content, typed);
    }
}

TEST_F(DocumentEditorSessionTest, AReopenedSessionRestoresTheDraftTheClosingOneWroteLast)
{
    DocumentEditorSession& first = open();
    fail = [] { throw std::runtime_error("refused"); };
    first.editContent(QStringLiteral("left behind"));
    std::optional<bool> closed;
    spawn([](DocumentEditorSessions& s, DocumentEditorSession& d, std::optional<bool>& out) -> QCoro::Task<void> {
        out = co_await s.close(d);
    }(*sessions, first, closed), "test.close");
    DocumentEditorSession& second = open();
    EXPECT_NE(&first, &second);
    EXPECT_TRUE(test::waitForTask(second.restoreDraft()));
    EXPECT_EQ(second.content(), QStringLiteral("left behind"));
    ASSERT_TRUE(settle([&] { return closed.has_value(); }));
    EXPECT_TRUE(*closed);
}

// A draft whose send landed while its answer was lost (the app killed on the way) is what the server
// sent back at the next open: it is dropped, and nothing goes out against its older base. A draft
// the server does not hold is restored and sent.
TEST_F(DocumentEditorSessionTest, ADraftTheServerHoldsAlreadyIsDroppedAtTheNextOpen)
{
    DocumentDraft landed;
    landed.docId = QStringLiteral("doc-1");
    landed.userId = QStringLiteral("alice");
    landed.title = QStringLiteral("Plan");
    landed.content = QStringLiteral("first");
    landed.baseContentSha256 = QStringLiteral("hash-old");
    landed.updatedAt = clock.now();
    test::waitForTask(store.put(landed));
    DocumentEditorSession& session = open();
    EXPECT_FALSE(test::waitForTask(session.restoreDraft()));
    EXPECT_FALSE(storedDraft());
    advance(2100);
    test::drainEvents();
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(session.baseContentSha256(), QStringLiteral("hash-0"));
    EXPECT_FALSE(session.hasUnsavedEdits());

    DocumentDraft kept = landed;
    kept.content = QStringLiteral("first, and more");
    test::waitForTask(store.put(kept));
    DocumentEditorSessions others;
    DocumentEditorSession& reopened =
        others.open([this] { return make(); }, QStringLiteral("doc-1"), QStringLiteral("alice"));
    EXPECT_TRUE(test::waitForTask(reopened.restoreDraft()));
    EXPECT_EQ(reopened.content(), QStringLiteral("first, and more"));
    advance(2100);
    ASSERT_TRUE(settle([&] { return sent.size() == 1; }));
    EXPECT_EQ(sent.first().base, QStringLiteral("hash-old"));
}

} // namespace
} // namespace tolvik
