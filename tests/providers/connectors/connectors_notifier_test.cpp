#include "providers/connectors/connectors_notifier.h"
#include "services/backend/backend_api_exception.h"
#include "support/contacts_backend_fixture.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {

namespace {

// "me" administers Acme, whose Slack has the stand-in's one seeded channel.
class ConnectorsNotifierTest : public ::testing::Test, protected test::ContactsBackendSession
{
protected:
    void SetUp() override
    {
        acme = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), me.userId);
        room = backend->createRoom(QStringLiteral("group"), QStringLiteral("Sales"), acme, me.userId, {me.userId});
        switchTo(acme);
    }

    // Owner changes load at once; let that settle before counting requests.
    void switchTo(std::optional<QString> team)
    {
        notifier.setOwner(me.userId, std::move(team));
        ASSERT_TRUE(test::pumpUntil([this] { return notifier.state().loaded; }));
    }

    QString channelsPath() const
    {
        return QStringLiteral("/api/v1/teams/") + acme + QStringLiteral("/connections/slack/channels");
    }
    QString mirrorPath() const { return channelsPath() + QStringLiteral("/C0GENERAL/mirror"); }

    std::optional<QString> mirroredRoom(const ConnectorsNotifier& notifier) const
    {
        return notifier.state().workspaceChannels.value(QStringLiteral("slack")).channels.value(0).roomId;
    }

    static std::optional<BackendApiException> refusalOf(QCoro::Task<QString> task)
    {
        try {
            test::waitForTask(std::move(task));
        } catch (const BackendApiException& refusal) {
            return refusal;
        }
        return std::nullopt;
    }

    QString acme, room;
    ConnectorsNotifier notifier;
};


TEST_F(ConnectorsNotifierTest, ConnectionAndChannelsOfTheActiveWorkspace)
{
    EXPECT_TRUE(test::waitForTask(notifier.loadWorkspaceConnection(QStringLiteral("slack"))));
    EXPECT_TRUE(notifier.state().workspaceConnections.value(QStringLiteral("slack")).connected);
    test::waitForTask(notifier.loadWorkspaceChannels(QStringLiteral("slack")));
    const QList<WorkspaceVendorChannel> channels = notifier.state().workspaceChannels.value(QStringLiteral("slack")).channels;
    ASSERT_EQ(channels.size(), 1);
    EXPECT_EQ(channels[0].name, QStringLiteral("general"));
    EXPECT_FALSE(channels[0].roomId);

    // A workspace switch while the answer is on its way keeps it out.
    backend->overrideRoute("GET", QStringLiteral("/api/v1/teams/") + acme + QStringLiteral("/connections/linear"),
                           [] {
                               devbackend::ScriptedAnswer answer = devbackend::ScriptedAnswer::json(
                                   200, Json{{"vendor", "linear"}, {"connected", true}});
                               answer.delayMs = 50;
                               return answer;
                           }());
    QCoro::Task<bool> loading = notifier.loadWorkspaceConnection(QStringLiteral("linear"));
    notifier.setOwner(me.userId, QStringLiteral("other"));
    EXPECT_TRUE(test::waitForTask(std::move(loading))) << "read, but too late to show";
    EXPECT_FALSE(notifier.state().workspaceConnections.contains(QStringLiteral("linear")));

    // No workspace, nothing asked; a refusal answers false, never an error.
    switchTo(std::nullopt);
    backend->clearRequestLog();
    EXPECT_FALSE(test::waitForTask(notifier.loadWorkspaceConnection(QStringLiteral("slack"))));
    test::waitForTask(notifier.loadWorkspaceChannels(QStringLiteral("slack")));
    EXPECT_TRUE(backend->requestLog().isEmpty());
    switchTo(QStringLiteral("not-mine"));
    EXPECT_FALSE(test::waitForTask(notifier.loadWorkspaceConnection(QStringLiteral("slack"))));
}

TEST_F(ConnectorsNotifierTest, MirroringShowsAtOnceAndGoesBackWhenRefused)
{
    EXPECT_TRUE(refusalOf(notifier.mirrorWorkspaceChannel(QStringLiteral("slack"), QStringLiteral("C0GENERAL"), room))
                    ->message()
                == QStringLiteral("This channel is not listed here."));
    EXPECT_TRUE(backend->requestsTo(mirrorPath()).isEmpty());

    test::waitForTask(notifier.loadWorkspaceChannels(QStringLiteral("slack")));
    backend->overrideRoute("PUT", mirrorPath(), devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    QCoro::Task<QString> refused = notifier.mirrorWorkspaceChannel(QStringLiteral("slack"), QStringLiteral("C0GENERAL"), room);
    EXPECT_EQ(mirroredRoom(notifier), room) << "shown before the answer";
    EXPECT_TRUE(refusalOf(std::move(refused)));
    EXPECT_FALSE(mirroredRoom(notifier)) << "put back";

    EXPECT_EQ(test::waitForTask(notifier.mirrorWorkspaceChannel(QStringLiteral("slack"), QStringLiteral("C0GENERAL"), room)),
              QStringLiteral("#general now mirrors into this room."));
    EXPECT_EQ(Json::parse(backend->requestsTo(mirrorPath()).last().body.toStdString()),
              Json::parse(R"({"room_id":")" + room.toStdString() + R"("})"));

    EXPECT_EQ(test::waitForTask(notifier.stopMirroringRoom(room)), QStringLiteral("#general no longer mirrors into this room."));
    EXPECT_FALSE(mirroredRoom(notifier));
    const std::optional<BackendApiException> none = refusalOf(notifier.stopMirroringRoom(room));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->code(), QStringLiteral("not_found"));
    EXPECT_EQ(none->message(), QStringLiteral("Slack no longer lists the channel this room mirrors."));
}

} // namespace

} // namespace tolvik
