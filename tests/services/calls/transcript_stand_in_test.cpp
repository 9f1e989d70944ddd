#include "services/calls/call_backend_client.h"
#include "services/teams/team_service.h"

#include "api_context.h"
#include "dev_backend.h"
#include "documents/document_records.h"
#include "store.h"

#include "support/fixtures/teams_backend_fixture.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// Transcript words, speaker renames and caption segments against the stand-in, which keeps them
// in its store.
class TranscriptStandInTest : public test::TeamsBackendTest
{
protected:
    void SetUp() override
    {
        TeamsBackendTest::SetUp();
        ada = backend.createAccount(QStringLiteral("ada@example.com"), QStringLiteral("Ada"));
        out = backend.createAccount(QStringLiteral("out@example.com"), QStringLiteral("Out"));
        workspace = backend->createTeam(QStringLiteral("Northwind"), QStringLiteral("company"), ada.userId);
        signedIn = ada;
    }

    // A call whose room is in the workspace, with a transcript of three labelled lines.
    void seedCall()
    {
        const QString room = backend->createRoom(QStringLiteral("group"), QStringLiteral("Ops"), workspace, ada.userId,
                                                 {ada.userId});
        backend->store().setMetaJson(QStringLiteral("call:c1"),
                                     Json{{"answer", {{"pk", "pk1"}, {"chat_room_id", room.toStdString()}}}});
        backend->store().setMetaJson(QStringLiteral("call_ids"), Json::array({"c1"}));
        backend->store().setMetaJson(QStringLiteral("call_transcript:c1"),
                                     Json{{"live", true},
                                          {"lines", Json::array({Json{{"seq", 1}, {"said", "hi"}, {"speaker", "Speaker A"}, {"voice", "v1"}},
                                                                 Json{{"seq", 2}, {"said", "yo"}, {"speaker", "Bo"}, {"voice", "v2"}},
                                                                 Json{{"seq", 3}, {"said", "ok"}, {"speaker", "Speaker A"}, {"voice", "v1"}}})}});
    }

    QStringList speakersOfTranscript()
    {
        QStringList speakers;
        const Json transcript = backend->store().metaJson(QStringLiteral("call_transcript:c1"), Json());
        for (const Json& line : transcript["lines"])
            speakers << QString::fromStdString(line.value("speaker", std::string()));
        return speakers;
    }

    test::DevBackendAccount ada;
    test::DevBackendAccount out;
    QString workspace;
    TeamService teams{signedInOptions()};
    CallBackendClient calls{[this]() -> std::optional<QString> { return signedIn.accessToken; }};
};

TEST_F(TranscriptStandInTest, WordsAreKeptOncePerKeyWithTheStoredSpellingAndAutomaticWordsBeside)
{
    backend->store().setMetaJson(QStringLiteral("transcript_script"), Json{{"spelling", {{"acme corp", "ACME Corp"}}}});
    const TranscriptWordAdded added = test::waitForTask(teams.addTranscriptWord(workspace, QStringLiteral("Acme Corp")));
    EXPECT_EQ(added.word, QStringLiteral("ACME Corp"));
    EXPECT_TRUE(added.added);
    EXPECT_FALSE(test::waitForTask(teams.addTranscriptWord(workspace, QStringLiteral("acme  corp"))).added);
    test::waitForTask(teams.addTranscriptWord(workspace, QStringLiteral("Northwind")));

    const TranscriptWords words = test::waitForTask(teams.getTranscriptWords(workspace));
    EXPECT_EQ(words.words, (QStringList{QStringLiteral("ACME Corp"), QStringLiteral("Northwind")}));
    EXPECT_EQ(words.automatic, QStringList{QStringLiteral("Wendo")}) << "the workspace's name is typed now";
    EXPECT_EQ(words.maxWords, 80);

    test::waitForTask(teams.removeTranscriptWord(workspace, QStringLiteral("acme CORP")));
    EXPECT_EQ(test::waitForTask(teams.getTranscriptWords(workspace)).words, QStringList{QStringLiteral("Northwind")});

    signedIn = out;
    EXPECT_THROW(test::waitForTask(teams.getTranscriptWords(workspace)), BackendApiException) << "not a member";
}

TEST_F(TranscriptStandInTest, ARenameRewritesTheTranscriptTeachesTheWordAndRefusesATakenName)
{
    seedCall();
    CallBackendClient::SpeakerRename rename;
    rename.speaker = QStringLiteral("Speaker A");
    rename.name = QStringLiteral("Bo");
    try {
        test::waitForTask(calls.renameSpeaker(QStringLiteral("pk1"), rename));
        ADD_FAILURE() << "a taken name is refused";
    } catch (const BackendApiException& refusal) {
        EXPECT_EQ(refusal.code(), QStringLiteral("name_taken"));
    }
    EXPECT_EQ(speakersOfTranscript(), (QStringList{QStringLiteral("Speaker A"), QStringLiteral("Bo"), QStringLiteral("Speaker A")}));

    rename.name = QStringLiteral("Ana");
    const std::optional<LearnedTranscriptWord> learned = test::waitForTask(calls.renameSpeaker(QStringLiteral("pk1"), rename));
    EXPECT_EQ(learned, (LearnedTranscriptWord{workspace, QStringLiteral("Ana")}));
    EXPECT_EQ(speakersOfTranscript(), (QStringList{QStringLiteral("Ana"), QStringLiteral("Bo"), QStringLiteral("Ana")}));
    EXPECT_TRUE(test::waitForTask(teams.getTranscriptWords(workspace)).words.contains(QStringLiteral("Ana")));

    // By voice, merged into a name another voice has.
    CallBackendClient::SpeakerRename byVoice;
    byVoice.voice = QStringLiteral("v2");
    byVoice.name = QStringLiteral("Ana");
    byVoice.merge = true;
    EXPECT_FALSE(test::waitForTask(calls.renameSpeaker(QStringLiteral("pk1"), byVoice))) << "the word is known already";
    EXPECT_EQ(speakersOfTranscript(), (QStringList{QStringLiteral("Ana"), QStringLiteral("Ana"), QStringLiteral("Ana")}));

    backend->overrideRoute("POST", QStringLiteral("/api/v1/calls/pk1/speakers/rename"),
                           devbackend::ScriptedAnswer::json(
                               409, Json{{"error", {{"code", "transcript_changed"}, {"message", "The transcript changed."}}}}));
    try {
        test::waitForTask(calls.renameSpeaker(QStringLiteral("pk1"), rename));
        ADD_FAILURE() << "the scripted refusal";
    } catch (const BackendApiException& refusal) {
        EXPECT_EQ(refusal.code(), QStringLiteral("transcript_changed"));
        EXPECT_EQ(refusal.status(), std::optional<int>(409));
    }
}

// A finished transcript kept as a document: a rename by speaker rewrites only that speaker's turns.
TEST_F(TranscriptStandInTest, ARenameRewritesTheTurnsOfAFinishedTranscriptDocument)
{
    devbackend::Store& store = backend->store();
    const QString text = QStringLiteral("Speaker B: numbers are ready\n\nAda: good\n\nSpeaker B: Speaker B: again\n\nSpeaker BB: not B");
    devbackend::documentRoutesWrite(store, Json{{"id", "doc-t"}, {"content", text.toStdString()}, {"team_id", workspace.toStdString()}});
    store.setMeta(QStringLiteral("call_transcript_document:pk9"), QStringLiteral("doc-t"));

    CallBackendClient::SpeakerRename rename;
    rename.speaker = QStringLiteral("Speaker B");
    rename.name = QStringLiteral("Noor");
    test::waitForTask(calls.renameSpeaker(QStringLiteral("pk9"), rename));
    const std::optional<Json> document = devbackend::documentRoutesRead(store, QStringLiteral("doc-t"));
    ASSERT_TRUE(document);
    EXPECT_EQ(QString::fromStdString((*document)["content"].get<std::string>()),
              QStringLiteral("Noor: numbers are ready\n\nAda: good\n\nNoor: Speaker B: again\n\nSpeaker BB: not B"));
    EXPECT_EQ(QString::fromStdString((*document)["content_sha256"].get<std::string>()),
              devbackend::documentRoutesContentHash(QString::fromStdString((*document)["content"].get<std::string>())));

    // By voice, the document is left alone.
    CallBackendClient::SpeakerRename byVoice;
    byVoice.voice = QStringLiteral("Noor");
    byVoice.name = QStringLiteral("Nour");
    test::waitForTask(calls.renameSpeaker(QStringLiteral("pk9"), byVoice));
    EXPECT_TRUE(QString::fromStdString((*devbackend::documentRoutesRead(store, QStringLiteral("doc-t")))["content"].get<std::string>())
                    .startsWith(QStringLiteral("Noor: ")));
}

TEST_F(TranscriptStandInTest, PublishedFinalSegmentsBecomeTheLiveTranscriptsLines)
{
    devbackend::standInPublishCaptions(backend->store(), backend->events(), QStringLiteral("c9"),
                                       Json::array({Json{{"id", "s1"}, {"text", "par"}},
                                                    Json{{"id", "s1"}, {"text", "partly"}, {"final", true}, {"seq", 1},
                                                         {"speaker", "Ana"}, {"user_id", "u1"}, {"start_ms", 40}}}));
    const std::optional<QList<CallCaption>> lines = test::waitForTask(calls.liveCaptions(QStringLiteral("c9"), 20));
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 1);
    EXPECT_EQ((*lines)[0].id, QStringLiteral("seq:1"));
    EXPECT_EQ((*lines)[0].text, QStringLiteral("partly"));
    EXPECT_EQ((*lines)[0].speaker, QStringLiteral("Ana"));
    EXPECT_EQ((*lines)[0].startMs, std::optional<qint64>(40));
}

} // namespace
} // namespace tolvik
