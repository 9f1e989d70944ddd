#include "api_context.h"
#include "core/config/app_constants.h"
#include "providers/calls/call_speaker_rename.h"
#include "providers/room_access/room_suggested_people.h"
#include "providers/state/state_container.h"
#include "models/mail/external_publish_exception.h"
#include "services/backend/backend_api_exception.h"
#include "services/auth/hosted_auth_client.h"
#include "services/auth/hosted_sign_in_setup.h"
#include "services/http/http_transport.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "providers/session/account_session_provider.h"
#include "services/auth/process_sign_in.h"

#include <gtest/gtest.h>

#include <QObject>

namespace tolvik {

// Ana and Bo share a room; Cy and Dee were heard on its call "c1", Dee also
// on "c2". Ana is signed in.
class RoomSuggestedPeopleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        ana = backend.createAccount(QStringLiteral("ana@example.com"), QStringLiteral("Ana"));
        bo = backend.createAccount(QStringLiteral("bo@example.com"), QStringLiteral("Bo"));
        cy = backend.createAccount(QStringLiteral("cy@example.com"), QStringLiteral("Cy"));
        dee = backend.createAccount(QStringLiteral("dee@example.com"), QStringLiteral("Dee"));
        const QString acme = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ana.userId);
        room = backend->createRoom(QStringLiteral("group"), QStringLiteral("Deals"), acme, ana.userId,
                                   {ana.userId, bo.userId});
        devbackend::standInHearOnCall(backend->store(), room,
                                      Json{{"user_id", cy.userId.toStdString()}, {"call_id", "c1"}, {"speaker", "Speaker 2"}});
        devbackend::standInHearOnCall(backend->store(), room,
                                      Json{{"user_id", dee.userId.toStdString()}, {"call_id", "c1"},
                                           {"call_ids", Json::array({"c1", "c2"})}, {"speaker", " dee "}});
        auth = installHostedSignIn(backend.baseUrl().toString(), backend.anonKey(), owner);
        test::waitForTask(auth->signInWithPassword(ana.email, ana.password));
        // The window has no session: its requests speak with the sign-in's token.
        state.read(sessionTokensProvider).setState(WindowTokens{[] { return process_sign_in::currentToken(); }});
    }
    void TearDown() override
    {
        holder.reset();
        delete owner;
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    // The window's own operations, with the roster refresh recorded instead.
    RoomSuggestedPeopleNotifier& open()
    {
        RoomSuggestedPeopleNotifier::Operations operations;
        operations.read = *state.read(suggestedPeopleReaderProvider).state();
        operations.add = *state.read(roomMemberAdderProvider).state();
        operations.rename = speakerLabelRenamer(state.read(callSpeakerRenameSenderProvider).state());
        operations.dismiss = *state.read(suggestionDismisserProvider).state();
        operations.refresh = [this](QString roomId) -> QCoro::Task<void> {
            refreshed.append(roomId);
            co_return;
        };
        holder = std::make_unique<RoomSuggestedPeopleNotifier>(room, std::move(operations));
        test::waitForTask(holder->load());
        return *holder;
    }
    QStringList shownIds(const std::optional<QString>& callId = std::nullopt) const
    {
        QStringList ids;
        for (const SuggestedPerson& person : holder->state().shown(callId))
            ids.append(person.userId);
        return ids;
    }
    SuggestedPerson shownPerson(const QString& userId) const
    {
        for (const SuggestedPerson& person : holder->state().shown())
            if (person.userId == userId)
                return person;
        return {};
    }
    QString participantsPath() const { return QStringLiteral("/api/v1/chat/rooms/") + room + QStringLiteral("/participants"); }
    QString suggestionsPath() const { return QStringLiteral("/api/v1/chat/rooms/") + room + QStringLiteral("/suggested-people"); }

    test::DevBackendFixture backend;
    test::DevBackendAccount ana, bo, cy, dee;
    QString room;
    QObject* owner = new QObject;
    HostedAuthClient* auth = nullptr;
    StateContainer state;
    std::unique_ptr<RoomSuggestedPeopleNotifier> holder;
    QStringList refreshed;
};

TEST_F(RoomSuggestedPeopleTest, ReadsTheRoomAndFiltersByCall)
{
    RoomSuggestedPeopleNotifier& people = open();
    EXPECT_EQ(people.state().people.phase, SuggestedPeopleRead::Phase::loaded);
    EXPECT_EQ(shownIds(), (QStringList{cy.userId, dee.userId}));
    EXPECT_EQ(shownIds(QStringLiteral("c2")), QStringList{dee.userId}); // heard on c2 though suggested from c1
    EXPECT_TRUE(shownIds(QStringLiteral("c9")).isEmpty());
    EXPECT_FALSE(shownPerson(cy.userId).speakerIsName());
    EXPECT_TRUE(shownPerson(dee.userId).speakerIsName());
}

TEST_F(RoomSuggestedPeopleTest, AddSeatsOnceRenamesTheSpeakerAndKeepsThePersonHidden)
{
    RoomSuggestedPeopleNotifier& people = open();
    const SuggestedPerson person = shownPerson(cy.userId);
    // The stand-in would still list Cy after the add: the holder must not.
    backend->overrideRoute("GET", suggestionsPath(),
                           devbackend::ScriptedAnswer::json(
                               200, Json{{"people", Json::array({Json{{"user_id", cy.userId.toStdString()},
                                                                      {"display_name", "Cy"},
                                                                      {"call_id", "c1"},
                                                                      {"speaker", "Speaker 2"}}})}}));

    QCoro::Task<bool> first = people.add(person, QStringLiteral("c7"));
    EXPECT_TRUE(people.state().adding.contains(cy.userId));
    EXPECT_FALSE(test::waitForTask(people.add(person))); // a second add while the first runs
    EXPECT_TRUE(test::waitForTask(std::move(first)));

    const auto posts = backend->requestsTo(participantsPath(), "POST");
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(Json::parse(posts[0].body.toStdString()).dump(),
              R"({"user_ids":[")" + cy.userId.toStdString() + R"("],"membership_class":"internal","share_internal_history":false})");
    const auto renames = backend->requestsTo(QStringLiteral("/api/v1/calls/c7/speakers/rename"), "POST");
    ASSERT_EQ(renames.size(), 1);
    EXPECT_EQ(Json::parse(renames[0].body.toStdString()).dump(),
              R"({"speaker":"Speaker 2","name":"Cy","user_id":")" + cy.userId.toStdString() + R"("})"); // "merge" only when asked
    EXPECT_EQ(refreshed, QStringList{room});
    EXPECT_GE(backend->requestsTo(suggestionsPath(), "GET").size(), 2); // read again after the add
    EXPECT_TRUE(shownIds().isEmpty());
    EXPECT_TRUE(people.state().adding.isEmpty());
    EXPECT_TRUE(people.state().failures.isEmpty());
}

// The window's holder names an added person through the renamer its root installs, asked of the
// window it serves; with none installed the add still seats the person and names nobody.
TEST_F(RoomSuggestedPeopleTest, TheWindowsHolderRenamesOnlyThroughAnInstalledRenamer)
{
    for (const bool installed : {false, true}) {
        SCOPED_TRACE(installed ? "installed" : "none installed");
        backend->overrideRoute("GET", suggestionsPath(),
                               devbackend::ScriptedAnswer::json(
                                   200, Json{{"people", Json::array({Json{{"user_id", cy.userId.toStdString()},
                                                                          {"display_name", "Cy"},
                                                                          {"call_id", "c1"},
                                                                          {"speaker", "Speaker 2"}}})}}));
        backend->overrideRoute("POST", participantsPath(), devbackend::ScriptedAnswer::json(200, Json::object()));
        QList<StateContainer*> askedBy;
        QStringList named;
        StateContainer window(state, {roomSuggestedPeopleProvider.inScope(), roomSpeakerRenamerProvider.inScope()});
        if (installed)
            window.read(roomSpeakerRenamerProvider)
                .setState(std::make_shared<SpeakerLabelRenamerSource>([&](StateContainer& at) -> SpeakerLabelRenamer {
                    askedBy << &at;
                    return [&named](QString callId, QString speaker, QString name, QString, bool) -> QCoro::Task<void> {
                        named << callId + QLatin1Char('/') + speaker + QLatin1Char('/') + name;
                        co_return;
                    };
                }));
        RoomSuggestedPeopleNotifier& people = window.read(roomSuggestedPeopleProvider(room));
        test::waitForTask(people.load());
        std::optional<SuggestedPerson> heard;
        for (const SuggestedPerson& person : people.state().shown())
            if (person.userId == cy.userId)
                heard = person;
        ASSERT_TRUE(heard.has_value());
        EXPECT_TRUE(test::waitForTask(people.add(*heard, QStringLiteral("c7"))));
        EXPECT_EQ(askedBy, installed ? QList<StateContainer*>{&window} : QList<StateContainer*>{});
        EXPECT_EQ(named, installed ? QStringList{QStringLiteral("c7/Speaker 2/Cy")} : QStringList{});
        EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/calls/c7/speakers/rename"), "POST").isEmpty());
    }
}

TEST_F(RoomSuggestedPeopleTest, NoRenameWithoutNameOrSpeaker)
{
    backend->overrideRoute(
        "GET", suggestionsPath(),
        devbackend::ScriptedAnswer::json(200, Json{{"people", Json::array({Json{{"user_id", "u-noname"}, {"call_id", "c1"}, {"speaker", "Speaker 4"}},
                                                                           Json{{"user_id", "u-quiet"}, {"display_name", "Quiet"}, {"call_id", "c1"}}})}}));
    RoomSuggestedPeopleNotifier& people = open();
    ASSERT_EQ(shownIds(), (QStringList{QStringLiteral("u-noname"), QStringLiteral("u-quiet")}));
    backend->overrideRoute("POST", participantsPath(), devbackend::ScriptedAnswer::json(200, Json::object()));
    backend->overrideRoute("POST", participantsPath(), devbackend::ScriptedAnswer::json(200, Json::object()));
    EXPECT_TRUE(test::waitForTask(people.add(shownPerson(QStringLiteral("u-noname")))));
    EXPECT_TRUE(test::waitForTask(people.add(shownPerson(QStringLiteral("u-quiet")))));
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/calls/c1/speakers/rename")).isEmpty());
}

TEST_F(RoomSuggestedPeopleTest, RefusedAddKeepsThePersonWithTheReason)
{
    RoomSuggestedPeopleNotifier& people = open();
    backend->overrideRoute("POST", participantsPath(),
                           devbackend::ScriptedAnswer::json(
                               403, Json{{"detail", {{"code", "not_allowed"}, {"message", "Only members can add people"}}}}));
    EXPECT_FALSE(test::waitForTask(people.add(shownPerson(cy.userId))));
    EXPECT_EQ(people.state().failures.value(cy.userId), QStringLiteral("Couldn't add Cy. Only members can add people"));
    EXPECT_TRUE(shownIds().contains(cy.userId));
    EXPECT_TRUE(people.state().adding.isEmpty());
    EXPECT_TRUE(refreshed.isEmpty());
    // A new attempt clears the sentence first.
    QCoro::Task<bool> again = people.add(shownPerson(cy.userId));
    EXPECT_FALSE(people.state().failures.contains(cy.userId));
    EXPECT_TRUE(test::waitForTask(std::move(again)));
}

TEST(SuggestedPeopleReason, OnlyAMessageTheUserCanActOnIsShown)
{
    struct Case
    {
        std::exception_ptr error;
        QString reason;
    };
    const QList<Case> cases = {
        {std::make_exception_ptr(ExternalPublishException(QStringLiteral("x"), QStringLiteral("No guests here"))),
         QStringLiteral("No guests here")},
        {std::make_exception_ptr(ExternalPublishException(QStringLiteral("x"))), QStringLiteral("Try again.")},
        {std::make_exception_ptr(BackendApiException(404, QStringLiteral("gone"), QStringLiteral("Call ended"))),
         QStringLiteral("Call ended")},
        {std::make_exception_ptr(BackendApiException(502, QStringLiteral("bad"), QStringLiteral("Bad gateway"))),
         QStringLiteral("Try again.")},
        {std::make_exception_ptr(BackendApiException::networkError(QStringLiteral("offline"))), QStringLiteral("Try again.")},
        {std::make_exception_ptr(std::runtime_error("boom")), QStringLiteral("Try again.")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(suggestedPeopleReason(c.error), c.reason);
}

TEST_F(RoomSuggestedPeopleTest, DismissHidesAndARefusalPutsThePersonBackInPlace)
{
    RoomSuggestedPeopleNotifier& people = open();
    backend->overrideRoute("POST", QStringLiteral("/api/v1/calls/c1/suggestions/dismiss"),
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "boom"}}));
    QCoro::Task<void> refused = people.dismiss(shownPerson(cy.userId));
    EXPECT_EQ(shownIds(), QStringList{dee.userId}); // gone at once
    test::waitForTask(std::move(refused));
    EXPECT_EQ(shownIds(), (QStringList{cy.userId, dee.userId}));
    EXPECT_EQ(people.state().failures.value(cy.userId), QStringLiteral("Couldn't hide this suggestion. Try again."));

    test::waitForTask(people.dismiss(shownPerson(cy.userId)));
    EXPECT_EQ(shownIds(), QStringList{dee.userId});
    EXPECT_FALSE(people.state().failures.contains(cy.userId));
    // The stand-in keeps the dismissal: a fresh holder does not list Cy either.
    open();
    EXPECT_EQ(shownIds(), QStringList{dee.userId});
}

TEST_F(RoomSuggestedPeopleTest, NotNowDoesNothingWhileAdding)
{
    RoomSuggestedPeopleNotifier& people = open();
    QCoro::Task<bool> adding = people.add(shownPerson(cy.userId));
    test::waitForTask(people.dismiss(shownPerson(cy.userId)));
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/calls/c1/suggestions/dismiss")).isEmpty());
    EXPECT_TRUE(test::waitForTask(std::move(adding)));
}

TEST_F(RoomSuggestedPeopleTest, AFailedFirstReadFailsALaterOneKeepsTheList)
{
    backend->overrideRoute("GET", suggestionsPath(), devbackend::ScriptedAnswer::json(500, Json::object()));
    RoomSuggestedPeopleNotifier& people = open();
    EXPECT_EQ(people.state().people.phase, SuggestedPeopleRead::Phase::failed);
    EXPECT_TRUE(shownIds().isEmpty());
    test::waitForTask(people.load());
    ASSERT_EQ(shownIds().size(), 2);
    backend->overrideRoute("GET", suggestionsPath(), devbackend::ScriptedAnswer::json(500, Json::object()));
    test::waitForTask(people.load());
    EXPECT_EQ(people.state().people.phase, SuggestedPeopleRead::Phase::loaded);
    EXPECT_EQ(shownIds().size(), 2);
}

} // namespace tolvik
