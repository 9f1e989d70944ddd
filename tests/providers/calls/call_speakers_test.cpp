#include "providers/calls/call_speakers.h"

#include "services/backend/backend_api_exception.h"
#include "utils/async/completer.h"
#include "support/fixtures/task_outcome.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <deque>
#include <memory>

namespace tolvik {
namespace {

struct RenameWire
{
    QList<std::pair<QString, Json>> sent; // session key, body
    std::deque<Completer<std::optional<LearnedTranscriptWord>>> answers;

    std::shared_ptr<const CallSpeakerRenameSender> sender()
    {
        return std::make_shared<const CallSpeakerRenameSender>(
            [this](QString key, CallBackendClient::SpeakerRename rename) -> QCoro::Task<std::optional<LearnedTranscriptWord>> {
                sent.append({key, CallBackendClient::speakerRenameBody(rename)});
                answers.emplace_back();
                Completer<std::optional<LearnedTranscriptWord>> answer = answers.back();
                co_return co_await answer.task();
            });
    }
    void answer(std::optional<LearnedTranscriptWord> word)
    {
        ASSERT_FALSE(answers.empty());
        Completer<std::optional<LearnedTranscriptWord>> next = answers.front();
        answers.pop_front();
        next.complete(std::move(word));
        QCoreApplication::processEvents();
    }
    void refuse(std::exception_ptr error)
    {
        ASSERT_FALSE(answers.empty());
        Completer<std::optional<LearnedTranscriptWord>> next = answers.front();
        answers.pop_front();
        next.fail(std::move(error));
        QCoreApplication::processEvents();
    }
};

CallTranscriptRead documentWith(const char* content)
{
    CallTranscriptRead read;
    read.isLoading = false;
    read.value = QString::fromUtf8(content);
    return read;
}

TEST(CallSpeakersNotifier, ARenameShowsAtOnceSendsTheCleanedNameAndReloadsAfterwards)
{
    RenameWire wire;
    int reloads = 0;
    CallSpeakersNotifier speakers(QStringLiteral("pk1"), false, wire.sender(), [&reloads] { ++reloads; });
    speakers.transcriptRead(documentWith("Speaker A: hi\n\nSpeaker B: yo\n\nSpeaker A: again"));
    EXPECT_EQ(speakers.state().unnamedLabels(), (QStringList{QStringLiteral("Speaker A"), QStringLiteral("Speaker B")}));
    EXPECT_EQ(speakers.state().linesOf(QStringLiteral("Speaker A")), 2);

    auto renaming = test::followTask(speakers.rename(QStringLiteral("Speaker A"), QStringLiteral("  Ana   Lee "), QStringLiteral("u1")));
    ASSERT_EQ(wire.sent.size(), 1);
    EXPECT_EQ(wire.sent[0].first, QStringLiteral("pk1"));
    EXPECT_EQ(wire.sent[0].second, (Json{{"speaker", "Speaker A"}, {"name", "Ana Lee"}, {"user_id", "u1"}}));
    EXPECT_EQ(speakers.state().nameOf(QStringLiteral("Speaker A")), QStringLiteral("Ana Lee"));
    EXPECT_EQ(speakers.state().unnamedLabels(), QStringList{QStringLiteral("Speaker B")});
    auto second = test::followTask(speakers.rename(QStringLiteral("Speaker A"), QStringLiteral("Other"), std::nullopt));
    EXPECT_EQ(wire.sent.size(), 1) << "one request per label at a time";
    ASSERT_TRUE(second->done);
    EXPECT_FALSE(*second->value);

    wire.answer(LearnedTranscriptWord{QStringLiteral("t1"), QStringLiteral("Ana Lee")});
    ASSERT_TRUE(renaming->done);
    EXPECT_EQ(*renaming->value, (LearnedTranscriptWord{QStringLiteral("t1"), QStringLiteral("Ana Lee")}));
    EXPECT_EQ(speakers.state().renames.value(QStringLiteral("Speaker A")).status, SpeakerRenameStatus::done);
    EXPECT_EQ(reloads, 1);

    // Renaming a label to itself, or to an unacceptable name, sends nothing.
    test::waitForTask(speakers.rename(QStringLiteral("Speaker B"), QStringLiteral(" Speaker  B"), std::nullopt));
    EXPECT_FALSE(speakers.state().renames.contains(QStringLiteral("Speaker B")));
    for (const QString& bad : {QStringLiteral("a: b"), QStringLiteral("   "), QString(201, u'n')}) {
        test::waitForTask(speakers.rename(QStringLiteral("Speaker B"), bad, std::nullopt));
        const SpeakerRename refused = speakers.state().renames.value(QStringLiteral("Speaker B"));
        EXPECT_EQ(refused.status, SpeakerRenameStatus::failed);
        EXPECT_EQ(refused.error, std::optional<QString>(QStringLiteral("A name can't be empty or contain a colon.")));
        EXPECT_EQ(refused.name, bad);
        EXPECT_FALSE(refused.canMerge);
    }
    EXPECT_EQ(wire.sent.size(), 1);
    EXPECT_EQ(speakers.state().nameOf(QStringLiteral("Speaker B")), QStringLiteral("Speaker B")) << "a failed rename shows the label";
}

TEST(CallSpeakersNotifier, RefusalsBecomeTheirMessagesAndATakenNameOffersAMerge)
{
    RenameWire wire;
    CallSpeakersNotifier speakers(QStringLiteral("pk1"), false, wire.sender(), [] {});
    struct Case
    {
        const char* name;
        std::exception_ptr error;
        QString message;
    };
    const Case cases[] = {
        {"changed", std::make_exception_ptr(BackendApiException(409, QStringLiteral("transcript_changed"), QStringLiteral("x"))),
         QStringLiteral("The transcript changed while it was renamed. Try again.")},
        {"not member", std::make_exception_ptr(BackendApiException(403, QStringLiteral("not_member"), QStringLiteral("x"))),
         QStringLiteral("That person isn't in this call's workspace.")},
        {"server", std::make_exception_ptr(BackendApiException(503, QStringLiteral("busy"), QStringLiteral("x"))),
         QStringLiteral("Couldn't rename this speaker. Try again.")},
        {"no answer", std::make_exception_ptr(BackendApiException(std::nullopt, QStringLiteral("network_error"), QStringLiteral("x"))),
         QStringLiteral("Couldn't rename this speaker. Try again.")},
        {"other refusal", std::make_exception_ptr(BackendApiException(422, QStringLiteral("bad_name"), QStringLiteral("That name is reserved."))),
         QStringLiteral("That name is reserved.")},
        {"not the backend", std::make_exception_ptr(std::runtime_error("socket")), QStringLiteral("Couldn't rename this speaker. Try again.")},
    };
    for (const Case& c : cases) {
        auto renaming = test::followTask(speakers.rename(QStringLiteral("Speaker A"), QStringLiteral("Ana"), std::nullopt));
        wire.refuse(c.error);
        ASSERT_TRUE(renaming->done) << c.name;
        EXPECT_FALSE(*renaming->value) << c.name;
        const SpeakerRename failed = speakers.state().renames.value(QStringLiteral("Speaker A"));
        EXPECT_EQ(failed.error, std::optional<QString>(c.message)) << c.name;
        EXPECT_FALSE(failed.canMerge) << c.name;
    }
    EXPECT_FALSE(*test::followTask(speakers.merge(QStringLiteral("Speaker A")))->value) << "not mergeable: nothing sent";
    const qsizetype before = wire.sent.size();

    auto taken = test::followTask(speakers.rename(QStringLiteral("Speaker A"), QStringLiteral("Ana"), QStringLiteral("u1")));
    wire.refuse(std::make_exception_ptr(BackendApiException(409, QStringLiteral("name_taken"), QStringLiteral("x"))));
    const SpeakerRename refused = speakers.state().renames.value(QStringLiteral("Speaker A"));
    EXPECT_EQ(refused.error, std::optional<QString>(QStringLiteral("Another voice is already named Ana.")));
    EXPECT_TRUE(refused.canMerge);
    auto merging = test::followTask(speakers.merge(QStringLiteral("Speaker A")));
    ASSERT_EQ(wire.sent.size(), before + 2);
    EXPECT_EQ(wire.sent.last().second, (Json{{"speaker", "Speaker A"}, {"name", "Ana"}, {"user_id", "u1"}, {"merge", true}}));
    wire.answer(std::nullopt);
    EXPECT_EQ(speakers.state().renames.value(QStringLiteral("Speaker A")).status, SpeakerRenameStatus::done);
}

TEST(CallSpeakersNotifier, ALiveViewSendsVoicesAndSettlesOnceALineCarriesTheName)
{
    RenameWire wire;
    CallSpeakersNotifier live(QStringLiteral("pk2"), true, wire.sender(), {});
    auto renaming = test::followTask(live.rename(QStringLiteral("v1"), QStringLiteral("Ana"), std::nullopt));
    ASSERT_EQ(wire.sent.size(), 1);
    EXPECT_EQ(wire.sent[0].second, (Json{{"voice", "v1"}, {"name", "Ana"}}));
    wire.answer(std::nullopt);
    live.liveLinesRead({{QStringLiteral("v1"), QStringLiteral("Speaker A")}, {QStringLiteral("v2"), QStringLiteral("Ana")}});
    EXPECT_TRUE(live.state().renames.contains(QStringLiteral("v1"))) << "no line of that voice has the name yet";
    live.liveLinesRead({{QStringLiteral("v1"), QStringLiteral("Ana")}});
    EXPECT_FALSE(live.state().renames.contains(QStringLiteral("v1")));
}

TEST(CallSpeakersNotifier, AFailedReadAfterAGoodOneKeepsTheSpeakers)
{
    CallSpeakersNotifier speakers(QStringLiteral("pk1"), false, RenameWire().sender(), {});
    EXPECT_TRUE(speakers.state().speakers.isLoading);
    CallTranscriptRead failed;
    failed.isLoading = false;
    failed.error = QStringLiteral("gone");
    speakers.transcriptRead(failed);
    EXPECT_EQ(speakers.state().speakers.error, std::optional<QString>(QStringLiteral("gone")));
    speakers.transcriptRead(documentWith("Bo: hello"));
    ASSERT_TRUE(speakers.state().speakers.value);
    speakers.transcriptRead(failed);
    ASSERT_TRUE(speakers.state().speakers.value);
    EXPECT_EQ(speakers.state().speakers.value->size(), 1);
    EXPECT_FALSE(speakers.state().speakers.error);
}

} // namespace
} // namespace tolvik
