#include "services/chat/composer_service.h"

#include "chat_commands_backend_fixture.h"
#include "services/backend/backend_api_exception.h"
#include "services/backend/backend_json_client.h"
#include "utils/prefs/preferences.h"

#include <QTemporaryDir>

namespace tolvik {
namespace {

QStringList composerServiceNames(const QList<ComposerCommand>& commands)
{
    QStringList names;
    for (const ComposerCommand& command : commands)
        names.append(command.name);
    return names;
}

} // namespace

// The commands over the stand-in, with the device cache in a preferences file of the test's own.
class ComposerServiceTest : public test::ChatCommandsBackendTest
{
protected:
    void answerCommands(const Json& body)
    {
        backend->overrideRoute("GET", QStringLiteral("/api/v1/commands"), devbackend::ScriptedAnswer::json(200, body));
    }
    // Every fetch from now on: a repeated request must not get through either.
    void goOffline()
    {
        devbackend::ScriptedAnswer dropped;
        dropped.dropConnection = true;
        dropped.times = 0;
        backend->overrideRoute("GET", QStringLiteral("/api/v1/commands"), dropped);
    }

    QTemporaryDir folder;
    Preferences prefs{folder.filePath(QStringLiteral("prefs.json"))};
    ComposerService service{[this] { return std::optional<QString>(alice.accessToken); }, &prefs};
};

TEST_F(ComposerServiceTest, StandInListIsSortedFilteredAndKeptPerUser)
{
    const QList<ComposerCommand> commands = test::waitForTask(service.commands(alice.userId));
    EXPECT_EQ(composerServiceNames(commands),
              (QStringList{QStringLiteral("poll"), QStringLiteral("remind"), QStringLiteral("summarize"), QStringLiteral("task")}));
    const auto request = backend->requestsTo(QStringLiteral("/api/v1/commands"), "GET");
    ASSERT_EQ(request.size(), 1);
    EXPECT_EQ(request[0].header("Authorization"), "Bearer " + alice.accessToken.toUtf8());
    EXPECT_EQ(request[0].header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(ComposerService::cacheKey(alice.userId), QStringLiteral("composer_commands_v1_") + alice.userId);
    EXPECT_TRUE(prefs.contains(ComposerService::cacheKey(alice.userId)));
    EXPECT_FALSE(prefs.contains(ComposerService::cacheKey(bob.userId)));
}

TEST_F(ComposerServiceTest, AnswerItemsAreReadSortedByCodeUnitsAndStored)
{
    answerCommands(Json::parse(R"({"commands": [
        {"name": "b"}, {"name": "A", "summary": "Upper"}, {"name": "c", "available": false}, {"name": ""},
        "junk", {"summary": "nameless"}, {"name": 7, "summary": 1.5, "available": "no"}]})"));
    const QList<ComposerCommand> commands = test::waitForTask(service.commands(alice.userId));
    ASSERT_EQ(commands.size(), 3);
    EXPECT_EQ(commands[0], (ComposerCommand{QStringLiteral("7"), QStringLiteral("1.5")})); // digits sort first
    EXPECT_EQ(commands[1], (ComposerCommand{QStringLiteral("A"), QStringLiteral("Upper")}));
    EXPECT_EQ(commands[2], (ComposerCommand{QStringLiteral("b"), QString()}));
    EXPECT_EQ(prefs.getString(ComposerService::cacheKey(alice.userId)),
              QStringLiteral(R"([{"name":"7","summary":"1.5"},{"name":"A","summary":"Upper"},{"name":"b","summary":""}])"));

    answerCommands(Json{{"other", 1}});
    EXPECT_TRUE(test::waitForTask(service.commands(alice.userId)).isEmpty());
    EXPECT_EQ(prefs.getString(ComposerService::cacheKey(alice.userId)), QStringLiteral("[]"));
}

TEST_F(ComposerServiceTest, OfflineAnswersTheStoredListOrFails)
{
    const QList<ComposerCommand> fetched = test::waitForTask(service.commands(alice.userId));

    goOffline();
    EXPECT_EQ(test::waitForTask(service.commands(alice.userId)), fetched);
    EXPECT_TRUE(prefs.contains(ComposerService::cacheKey(alice.userId))); // a failure never empties the cache

    EXPECT_THROW(test::waitForTask(service.commands(bob.userId)), BackendApiException); // nothing stored for bob
    EXPECT_THROW(test::waitForTask(service.commands(std::nullopt)), BackendApiException);

    prefs.setString(ComposerService::cacheKey(bob.userId), QStringLiteral(R"({"name":"x"})"));
    EXPECT_THROW(test::waitForTask(service.commands(bob.userId)), JsonFormatError);
}

} // namespace tolvik
