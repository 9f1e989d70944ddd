#include "providers/embeds/embeds_notifier.h"
#include "providers/embeds/workspace_embeds_provider.h"

#include "dev_backend.h"
#include "models/embeds/embed_changes.h"
#include "providers/state/failed_read_retry.h"
#include "services/embeds/embeds_service.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

namespace tolvik {

namespace {

// Every line logged while it lives, debug included.
class EmbedsLogCapture
{
public:
    EmbedsLogCapture()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
        s_lines = &lines;
        _previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            if (s_lines)
                s_lines->append(text);
        });
    }
    ~EmbedsLogCapture()
    {
        qInstallMessageHandler(_previous);
        s_lines = nullptr;
        QLoggingCategory::setFilterRules(QString());
    }
    QStringList lines;

private:
    static inline QStringList* s_lines = nullptr;
    QtMessageHandler _previous = nullptr;
};

Json embedsRefusal(const char* code, const char* message)
{
    return Json{{"error", {{"code", code}, {"message", message}, {"details", Json::object()}}}};
}

// Ada owns Acme with one embed, "Help", and the holder is scoped to it and loaded.
class EmbedsNotifierTest : public ::testing::Test
{
protected:
    EmbedsNotifierTest()
    {
        acme = backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), me());
        globex = backend()->createTeam(QStringLiteral("Globex"), QStringLiteral("company"), me());
        help = test::waitForTask(service().create(QStringLiteral("Help"), acme)).embed;
        test::waitForTask(service().create(QStringLiteral("Sales"), globex));
        notifier.switchScope(me(), acme);
        EXPECT_TRUE(loaded());
        backend()->clearRequestLog();
    }

    QString me() const { return ada.account().userId; }
    test::DevBackendFixture& backend() { return process.backend(); }
    EmbedsService& service() { return EmbedsService::of(ada.session()); }
    Preferences& preferences() { return ada.session().process().preferences; }
    const EmbedsState& state() { return notifier.state(); }
    const Embed& shown() { return *state().embed(help.id); }
    bool loaded()
    {
        return test::pumpUntil([&] { return state().hydrated && !state().loading; });
    }
    qsizetype patches() { return backend()->requestsTo(QStringLiteral("/api/v1/embeds/") + help.id, "PATCH").size(); }
    qsizetype listReads() { return backend()->requestsTo(QStringLiteral("/api/v1/embeds"), "GET").size(); }
    void scriptPatch(int status, const Json& body, qint64 delayMs = 0)
    {
        devbackend::ScriptedAnswer answer = devbackend::ScriptedAnswer::json(status, body);
        answer.delayMs = delayMs;
        backend()->overrideRoute("PATCH", QStringLiteral("/api/v1/embeds/") + help.id, answer);
    }
    Json helpAs(const char* name, const char* welcome)
    {
        Json json = help.toJson();
        json["name"] = name;
        json["welcome_message"] = welcome;
        return json;
    }

    test::TestProcessContext process;
    test::TestSession ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    QString acme;
    QString globex;
    Embed help;
    EmbedsNotifier notifier{EmbedsService::of(ada.session())};
};

} // namespace

TEST_F(EmbedsNotifierTest, ShowsTheCachedListFirstThenTheBackendsAndCachesIt)
{
    ASSERT_EQ(state().embeds.size(), 1);
    EXPECT_EQ(state().embeds[0].name, QStringLiteral("Help"));
    EXPECT_EQ(service().readCache(me(), acme).value().size(), 1) << "what is shown is cached";

    // A new holder shows the cache before the backend answers.
    backend()->holdAnswers("GET", QStringLiteral("/api/v1/embeds"));
    EmbedsNotifier next(service());
    next.switchScope(me(), acme);
    ASSERT_TRUE(test::pumpUntil([&] { return next.state().hydrated; }));
    EXPECT_TRUE(next.state().loading);
    EXPECT_EQ(next.state().embeds.size(), 1);
    backend()->stopHolding();
    EXPECT_TRUE(test::pumpUntil([&] { return !next.state().loading; }));
}

TEST_F(EmbedsNotifierTest, TheLaterFinishingOfTwoUpdatesIsTheOneApplied)
{
    // The first update's answer comes late; the second, sent after it, finishes first.
    scriptPatch(200, Json{{"embed", helpAs("Help (late echo)", "W2")}}, 1000);
    bool firstDone = false;
    bool secondDone = false;
    auto first = [&]() -> QCoro::Task<void> {
        EmbedChangeArgs args{.name = QStringLiteral("Help 1")};
        firstDone = co_await notifier.update(help.id, EmbedChanges(args));
    };
    auto second = [&]() -> QCoro::Task<void> {
        EmbedChangeArgs args{.welcomeMessage = QStringLiteral("W2")};
        secondDone = co_await notifier.update(help.id, EmbedChanges(args));
    };
    QCoro::Task<void> one = first();
    ASSERT_TRUE(test::pumpUntil([&] { return patches() == 1; }));
    QCoro::Task<void> two = second();
    EXPECT_EQ(shown().name, QStringLiteral("Help 1")) << "optimistic at once";
    EXPECT_EQ(shown().welcomeMessage, QStringLiteral("W2"));
    EXPECT_EQ(state().pending.value(help.id).size(), 2);

    ASSERT_TRUE(test::pumpUntil([&] { return secondDone; }));
    // The stand-in's copy (stored without "Help 1") is dropped: it would undo the first edit.
    EXPECT_EQ(shown().name, QStringLiteral("Help 1"));
    EXPECT_EQ(state().pending.value(help.id), QList<EmbedAction>{EmbedAction::update});

    process.clock().advanceMs(1000);
    ASSERT_TRUE(test::pumpUntil([&] { return firstDone; }));
    EXPECT_EQ(shown().name, QStringLiteral("Help (late echo)")) << "the last to finish applies its copy";
    EXPECT_FALSE(state().pending.contains(help.id));
    EXPECT_EQ(service().readCache(me(), acme)->first().name, QStringLiteral("Help (late echo)"));
}

TEST_F(EmbedsNotifierTest, AConflictPutsBackOnlyUntouchedFieldsShowsTheFailureAndReloads)
{
    scriptPatch(409, embedsRefusal("conflict", "Someone else changed this embed."), 500);
    bool refused = true;
    auto conflicting = [&]() -> QCoro::Task<void> {
        EmbedChangeArgs args{.name = QStringLiteral("Mine"), .welcomeMessage = QStringLiteral("Hi")};
        refused = !co_await notifier.update(help.id, EmbedChanges(args));
    };
    QCoro::Task<void> one = conflicting();
    ASSERT_TRUE(test::pumpUntil([&] { return patches() == 1; }));
    // The name is changed again while the first edit waits.
    EXPECT_TRUE(test::waitForTask(notifier.update(help.id, EmbedChanges(EmbedChangeArgs{.name = QStringLiteral("Newer")}))));
    const qsizetype readsBefore = listReads();

    process.clock().advanceMs(500);
    ASSERT_TRUE(test::pumpUntil([&] { return state().failures.contains(help.id); }));
    EXPECT_TRUE(refused);
    EXPECT_EQ(shown().name, QStringLiteral("Newer")) << "changed since: kept";
    EXPECT_FALSE(shown().welcomeMessage) << "untouched since: put back";
    EXPECT_EQ(state().failures.value(help.id), QStringLiteral("Someone else changed this embed."));
    EXPECT_FALSE(state().unseated.contains(help.id));
    EXPECT_TRUE(test::pumpUntil([&] { return listReads() == readsBefore + 1 && !state().loading; }))
        << "a conflict reloads the list";
    EXPECT_EQ(shown().name, QStringLiteral("Newer"));
}

TEST_F(EmbedsNotifierTest, SeatingPendingKeepsTheChangeAndMarksTheEmbedUnseated)
{
    scriptPatch(503, embedsRefusal("seating_unavailable", "Seats are being set up."));
    EXPECT_FALSE(test::waitForTask(notifier.update(help.id, EmbedChanges(EmbedChangeArgs{.teamLabel = QStringLiteral("Acme")}))));
    EXPECT_EQ(shown().teamLabel, QStringLiteral("Acme")) << "the change stays";
    EXPECT_EQ(service().readCache(me(), acme)->first().teamLabel, QStringLiteral("Acme"));
    EXPECT_TRUE(state().unseated.contains(help.id));
    EXPECT_EQ(state().failures.value(help.id), QStringLiteral("Seats are being set up."));
    EXPECT_EQ(listReads(), 0) << "no reload";

    // The next successful write clears both.
    EXPECT_TRUE(test::waitForTask(notifier.update(help.id, EmbedChanges(EmbedChangeArgs{.teamLabel = QStringLiteral("Acme")}))));
    EXPECT_FALSE(state().unseated.contains(help.id));
    EXPECT_FALSE(state().failures.contains(help.id));
}

TEST_F(EmbedsNotifierTest, NothingIsSentForAnEmptyChangeSetOrAnUnknownEmbed)
{
    EXPECT_FALSE(test::waitForTask(notifier.update(help.id, EmbedChanges())));
    EXPECT_FALSE(test::waitForTask(notifier.update(QStringLiteral("nope"), EmbedChanges(EmbedChangeArgs{.name = "X"}))));
    EXPECT_TRUE(backend()->requestLog().isEmpty());
}

TEST_F(EmbedsNotifierTest, ASwitchOfWorkspaceDropsTheRunningRefresh)
{
    backend()->holdAnswers("GET", QStringLiteral("/api/v1/embeds"));
    QCoro::Task<void> acmeRefresh = notifier.refreshList();
    ASSERT_TRUE(test::pumpUntil([&] { return backend()->heldCount() == 1; }));
    preferences().remove(EmbedsService::cacheKey(me(), acme));

    notifier.switchScope(me(), globex);
    EXPECT_TRUE(state().embeds.isEmpty()) << "nothing of the old scope stays";
    ASSERT_TRUE(test::pumpUntil([&] { return backend()->heldCount() == 2; }));
    backend()->releaseHeld(1); // Acme's list answers first
    test::waitForTask(std::move(acmeRefresh));
    EXPECT_TRUE(state().embeds.isEmpty());
    EXPECT_TRUE(state().loading) << "the new scope's refresh still runs";
    EXPECT_FALSE(service().readCache(me(), acme)) << "a dropped list is not cached";

    backend()->stopHolding();
    ASSERT_TRUE(loaded());
    ASSERT_EQ(state().embeds.size(), 1);
    EXPECT_EQ(state().embeds[0].name, QStringLiteral("Sales"));
}

TEST_F(EmbedsNotifierTest, ARevealedSecretReachesOnlyTheCaller)
{
    // Nothing to reveal yet: refused, the embed's failure tells why.
    EXPECT_FALSE(test::waitForTask(notifier.revealSecret(help.id)));
    EXPECT_TRUE(state().failures.contains(help.id));

    EXPECT_TRUE(test::waitForTask(notifier.rotateSecret(help.id, true)));
    EXPECT_FALSE(state().failures.contains(help.id));
    std::optional<QString> secret;
    {
        EmbedsLogCapture log;
        secret = test::waitForTask(notifier.revealSecret(help.id));
        ASSERT_TRUE(secret);
        EXPECT_FALSE(log.lines.join(QLatin1Char('\n')).contains(*secret));
    }
    EXPECT_TRUE(shown().hasSecret);
    EXPECT_FALSE(toJsonString(shown().toJson()).contains(*secret));
    EXPECT_FALSE(state().failures.value(help.id).contains(*secret));
    for (const QString& key : preferences().keys())
        EXPECT_FALSE(preferences().getString(key).value_or(QString()).contains(*secret)) << key.toStdString();

    // Shown once: a second reveal is refused and holds no secret either.
    EXPECT_FALSE(test::waitForTask(notifier.revealSecret(help.id)));
    EXPECT_FALSE(state().failures.value(help.id).contains(*secret));
}

TEST_F(EmbedsNotifierTest, AFailedRotationPutsTheSecretStateBack)
{
    EXPECT_TRUE(test::waitForTask(notifier.rotateSecret(help.id, true)));
    EXPECT_TRUE(test::waitForTask(notifier.revealSecret(help.id)));
    ASSERT_TRUE(shown().hasSecret);
    backend()->overrideRoute("POST", QStringLiteral("/api/v1/embeds/") + help.id + QStringLiteral("/secret/rotate"),
                             devbackend::ScriptedAnswer::json(500, embedsRefusal("internal", "Boom")));
    EXPECT_FALSE(test::waitForTask(notifier.rotateSecret(help.id, false)));
    EXPECT_TRUE(shown().hasSecret);
    EXPECT_EQ(state().failures.value(help.id), QStringLiteral("Boom"));
    EXPECT_EQ(notifier.dismissFailure(help.id).failures.size(), 0);
}

TEST_F(EmbedsNotifierTest, AFailedArchivePutsTheEmbedBackOnceWithinTheList)
{
    const QString archivePath = QStringLiteral("/api/v1/embeds/") + help.id + QStringLiteral("/archive");
    devbackend::ScriptedAnswer refused = devbackend::ScriptedAnswer::json(500, embedsRefusal("internal", "No"));
    refused.delayMs = 500;
    backend()->overrideRoute("POST", archivePath, refused);
    bool archived = true;
    auto archiving = [&]() -> QCoro::Task<void> { archived = co_await notifier.archive(help.id); };
    QCoro::Task<void> run = archiving();
    EXPECT_TRUE(state().embeds.isEmpty()) << "gone at once";
    EXPECT_EQ(state().pending.value(help.id), QList<EmbedAction>{EmbedAction::archive});
    // A refresh brings it back before the refusal arrives.
    test::waitForTask(notifier.refreshList());
    ASSERT_EQ(state().embeds.size(), 1);

    process.clock().advanceMs(500);
    ASSERT_TRUE(test::pumpUntil([&] { return !archived; }));
    EXPECT_EQ(state().embeds.size(), 1) << "not inserted twice";
    EXPECT_EQ(state().failures.value(help.id), QStringLiteral("No"));
    EXPECT_FALSE(state().pending.contains(help.id));
}

TEST_F(EmbedsNotifierTest, InstructionsSaveAgainstTheirDigestAndAConflictReloads)
{
    const QString path = QStringLiteral("/api/v1/embeds/") + help.id + QStringLiteral("/instructions");
    backend()->overrideRoute("PUT", path,
                             devbackend::ScriptedAnswer::json(200, Json{{"embed_id", help.id.toStdString()},
                                                                        {"document_id", "doc-1"},
                                                                        {"content", "Be kind"},
                                                                        {"content_sha256", "d1"}}));
    const EmbedInstructionsSave first = test::waitForTask(notifier.saveInstructions(help.id, "Be kind"));
    EXPECT_TRUE(first.saved);
    EXPECT_FALSE(Json::parse(backend()->requestsTo(path, "PUT").last().body.toStdString()).contains(
        "base_content_sha256"))
        << "no base without instructions held";
    EXPECT_EQ(shown().instructionsDocId, QStringLiteral("doc-1"));
    EXPECT_EQ(service().readInstructionsCache(me(), help.id)->contentSha256, QStringLiteral("d1"));

    backend()->overrideRoute("PUT", path,
                             devbackend::ScriptedAnswer::json(409, embedsRefusal("document_modified", "Changed")));
    backend()->overrideRoute("GET", path,
                             devbackend::ScriptedAnswer::json(200, Json{{"embed_id", help.id.toStdString()},
                                                                        {"content", "Newer"},
                                                                        {"content_sha256", "d2"}}));
    const EmbedInstructionsSave second = test::waitForTask(notifier.saveInstructions(help.id, "Mine"));
    EXPECT_TRUE(second.stale);
    EXPECT_FALSE(second.saved);
    EXPECT_FALSE(second.error);
    EXPECT_EQ(Json::parse(backend()->requestsTo(path, "PUT").last().body.toStdString()).value("base_content_sha256",
                                                                                              std::string()),
              "d1");
    EXPECT_EQ(state().instructions.value(help.id).content, QStringLiteral("Newer"));
}

TEST_F(EmbedsNotifierTest, DeliveriesNameTheEmbedAndTheFieldsThatChanged)
{
    const Embed sales = test::waitForTask(notifier.create(QStringLiteral("Sales"))).value();
    QList<KeyChanges> told;
    QObject context;
    QObject::connect(&notifier, &StateNotifierBase::changed, &context,
                     [&] { told.append(notifier.deliveredChanges()); });

    EXPECT_TRUE(test::waitForTask(notifier.update(help.id, EmbedChanges(EmbedChangeArgs{.name = QStringLiteral("Helpdesk")}))));
    ASSERT_FALSE(told.isEmpty());
    for (const KeyChanges& changes : told) {
        EXPECT_FALSE(changes.everything());
        EXPECT_FALSE(changes.touches(sales.id)) << "the other card is not told";
        EXPECT_FALSE(changes.touches(kEmbedsListKey)) << "the list's membership did not change";
    }
    const auto any = [&](ChangeFields field) {
        return std::any_of(told.begin(), told.end(), [&](const KeyChanges& c) { return c.touches(help.id, field); });
    };
    EXPECT_TRUE(any(EmbedChange::embed));
    EXPECT_TRUE(any(EmbedChange::pending));
    EXPECT_FALSE(any(EmbedChange::usage));

    told.clear();
    scriptPatch(422, embedsRefusal("invalid", "No"));
    EXPECT_FALSE(test::waitForTask(notifier.update(help.id, EmbedChanges(EmbedChangeArgs{.name = QStringLiteral("X")}))));
    EXPECT_TRUE(any(EmbedChange::failure));
    told.clear();
    notifier.dismissFailure(help.id);
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.first().fieldsOf(help.id), ChangeFields(EmbedChange::failure));

    told.clear();
    EXPECT_TRUE(test::waitForTask(notifier.archive(sales.id)));
    EXPECT_TRUE(std::any_of(told.begin(), told.end(), [](const KeyChanges& c) { return c.touches(kEmbedsListKey); }));

    told.clear();
    notifier.switchScope(me(), globex);
    ASSERT_FALSE(told.isEmpty());
    EXPECT_TRUE(told.first().everything()) << "a new scope replaces everything";
}

TEST_F(EmbedsNotifierTest, ASecondEditorsStaleSaveGetsTheConflictAndTheNextSaveReplacesTheText)
{
    EmbedsNotifier other{EmbedsService::of(ada.session())};
    other.switchScope(me(), acme);
    ASSERT_TRUE(test::pumpUntil([&] { return other.state().hydrated && !other.state().loading; }));
    test::waitForTask(notifier.loadInstructions(help.id));
    test::waitForTask(other.loadInstructions(help.id));

    EXPECT_TRUE(test::waitForTask(notifier.saveInstructions(help.id, QStringLiteral("First"))).saved);
    const EmbedInstructionsSave stale = test::waitForTask(other.saveInstructions(help.id, QStringLiteral("Second")));
    EXPECT_TRUE(stale.stale);
    EXPECT_EQ(other.state().instructions.value(help.id).content, QStringLiteral("First")) << "the newer page is loaded";
    EXPECT_TRUE(test::waitForTask(other.saveInstructions(help.id, QStringLiteral("Second"))).saved);
    test::waitForTask(notifier.loadInstructions(help.id));
    EXPECT_EQ(notifier.state().instructions.value(help.id).content, QStringLiteral("Second"));
}

// The list shown while the service was away fills by itself after the wait; a refusal waits for
// Retry.
TEST_F(EmbedsNotifierTest, AListThatFailedWhileShownIsReadAgainByItself)
{
    EmbedsNotifier shown(service(), &process.clock());
    QObject view;
    QObject::connect(&shown, &StateNotifierBase::changed, &view, [] {});
    devbackend::ScriptedAnswer failing = devbackend::ScriptedAnswer::json(500, embedsRefusal("internal", "Down"));
    failing.times = 1;
    backend()->overrideRoute("GET", QStringLiteral("/api/v1/embeds"), failing);
    shown.switchScope(me(), acme);
    ASSERT_TRUE(test::pumpUntil([&] { return shown.state().error && !shown.state().loading; }));
    const qsizetype reads = listReads();

    process.clock().advanceMs(FailedReadRetry::kFirstWaitMs);
    ASSERT_TRUE(test::pumpUntil([&] { return !shown.state().error && listReads() > reads && !shown.state().loading; }))
        << "read again without Retry";
    EXPECT_EQ(shown.state().embeds.size(), 1);
    EXPECT_EQ(listReads(), reads + 1);

    devbackend::ScriptedAnswer refusing = devbackend::ScriptedAnswer::json(403, embedsRefusal("forbidden", "Not yours"));
    refusing.times = 0;
    backend()->overrideRoute("GET", QStringLiteral("/api/v1/embeds"), refusing);
    test::waitForTask(shown.refreshList());
    ASSERT_TRUE(shown.state().error);
    const qsizetype refused = listReads();
    process.clock().advanceMs(FailedReadRetry::kLongestWaitMs);
    EXPECT_FALSE(test::pumpUntil([&] { return listReads() > refused; }, 300)) << "a refusal waits for Retry";
}

TEST_F(EmbedsNotifierTest, AWorkspaceListThatFailedIsAFailureNotNoEmbedsAndIsReadAgainByItself)
{
    devbackend::ScriptedAnswer failing = devbackend::ScriptedAnswer::json(500, embedsRefusal("internal", "Down"));
    failing.times = 1;
    backend()->overrideRoute("GET", QStringLiteral("/api/v1/embeds"), failing);
    // Nothing cached for Globex: the failure is told, not an empty list.
    WorkspaceEmbedsNotifier globexList(globex, me(), service(), &process.clock());
    QObject view;
    QObject::connect(&globexList, &StateNotifierBase::changed, &view, [] {});
    ASSERT_TRUE(test::pumpUntil([&] { return globexList.state().error.has_value(); }));
    EXPECT_FALSE(globexList.state().embeds) << "a failed first read is not an empty list";
    const qsizetype reads = listReads();

    process.clock().advanceMs(FailedReadRetry::kFirstWaitMs);
    ASSERT_TRUE(test::pumpUntil([&] { return globexList.state().embeds.has_value(); })) << "read again without Retry";
    EXPECT_FALSE(globexList.state().error);
    EXPECT_EQ(globexList.state().embeds->size(), 1);
    EXPECT_EQ(listReads(), reads + 1);

    // Acme's list is cached: a failure keeps it and is told beside it; unwatched, nothing more is read.
    backend()->overrideRoute("GET", QStringLiteral("/api/v1/embeds"), failing);
    WorkspaceEmbedsNotifier acmeList(acme, me(), service(), &process.clock());
    ASSERT_TRUE(test::pumpUntil([&] { return acmeList.state().error.has_value(); }));
    ASSERT_TRUE(acmeList.state().embeds);
    EXPECT_EQ(acmeList.state().embeds->size(), 1);
    const qsizetype unwatched = listReads();
    process.clock().advanceMs(FailedReadRetry::kLongestWaitMs);
    EXPECT_FALSE(test::pumpUntil([&] { return listReads() > unwatched; }, 300));
    EXPECT_TRUE(acmeList.state().error);
}

} // namespace tolvik
