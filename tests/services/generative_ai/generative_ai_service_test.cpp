#include "api_context.h"
#include "core/config/app_constants.h"
#include "services/generative_ai/generative_ai_service.h"
#include "services/generative_ai/task_extraction.h"
#include "support/fixtures/contacts_backend_fixture.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <stdexcept>

namespace tolvik {
namespace {

struct ModelCall
{
    QString model;
    GenerativeModelSettings settings;
    QString prompt;
};

// Records every handle made and every prompt; answers a set reply or fails.
class RecordingAiClient final : public GenerativeAiClient
{
public:
    class Model final : public GenerativeModel
    {
    public:
        Model(RecordingAiClient* client, QString name, GenerativeModelSettings settings)
            : _client(client), _name(std::move(name)), _settings(std::move(settings))
        {
        }
        QCoro::Task<QString> generateText(QString prompt) override
        {
            _client->calls.append({_name, _settings, prompt});
            if (_client->failing)
                throw std::runtime_error("blocked");
            co_return _client->reply;
        }

    private:
        RecordingAiClient* _client;
        QString _name;
        GenerativeModelSettings _settings;
    };

    std::shared_ptr<GenerativeModel> makeModel(const QString& modelName,
                                               const GenerativeModelSettings& settings) override
    {
        madeFor.append(modelName);
        return std::make_shared<Model>(this, modelName, settings);
    }

    QStringList madeFor;
    QList<ModelCall> calls;
    QString reply = QStringLiteral("[]");
    bool failing = false;
};

std::vector<Json> parsedTasks(const char* reply)
{
    return parseTaskExtractionResponse(QString::fromUtf8(reply));
}

QStringList taskTitles(const std::vector<Json>& tasks)
{
    QStringList titles;
    for (const Json& task : tasks)
        titles.append(task.contains("title") ? displayText(task["title"]) : QStringLiteral("?"));
    return titles;
}

TEST(TaskExtractionParsing, RepairsWhatModelsReallyAnswer)
{
    struct Case
    {
        const char* name;
        const char* reply;
        QStringList titles;
    };
    const Case cases[] = {
        {"prose then a fenced array",
         "Here are the tasks I found in the document:\n```json\n"
         R"([{"title":"Ship","priority":"high"},{"title":"Test","subtasks":[{"title":"Unit"}]}])"
         "\n```\nLet me know if you need more.",
         {"Ship", "Test"}},
        {"a bare fence without a language",
         "```\n[{\"title\":\"Plan\"}]\n```", {"Plan"}},
        {"a leading json word", "json\n[{\"title\":\"Plan\"}]", {"Plan"}},
        {"cut inside the second object", R"([{"title":"First","description":"done"},{"title":"Sec)", {"First"}},
        {"one object", R"({"title":"Only","priority":"low"})", {"Only"}},
        {"one object cut before its end", R"({"title":"Only","priority":"low")", {"Only"}},
        {"an empty list", "[]", {}},
        {"plain text", "There are no tasks in this document.", {}},
        {"a list of strings", R"(["Ship", "Test"])", {}},
        {"a list mixing objects and strings", R"([{"title":"Ship"}, "Test"])", {}},
        {"a stray character after the array", R"([{"title":"A"}] x [1])", {"A"}},
        {"an empty reply", "", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(taskTitles(parsedTasks(c.reply)), c.titles) << c.name;
}

TEST(TaskExtractionParsing, KeepsTheObjectsUnchangedAndCutsHugeReplies)
{
    const std::vector<Json> tasks = parsedTasks(
        R"([{"title":"Review","description":"Q3","priority":"high","dueDate":"2024-12-31T23:59:59Z","subtasks":[],"extra":7}])");
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0], Json::parse(
        R"({"title":"Review","description":"Q3","priority":"high","dueDate":"2024-12-31T23:59:59Z","subtasks":[],"extra":7})"));

    // Past the limit the text is cut inside a string; the entries before it survive.
    QString huge = QStringLiteral(R"([{"title":"Early"},{"title":"Long","description":")");
    huge += QString(120000, QLatin1Char('x'));
    huge += QStringLiteral(R"("}])");
    EXPECT_EQ(taskTitles(parseTaskExtractionResponse(huge)), (QStringList{"Early", "Long"}));
}

TEST(TaskExtractionPrompt, CarriesTitleContentAndTheFixedBlocks)
{
    const QString prompt = buildTaskExtractionPrompt(QStringLiteral("line one\nline two"), QStringLiteral("T"));
    const QStringList lines = prompt.split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 8);
    EXPECT_EQ(lines[0], "Analyze the following document and extract all tasks, action items, and to-do items.");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "Document Title: T");
    EXPECT_EQ(lines[4], "Document Content:");
    EXPECT_EQ(lines[5], "line one");
    EXPECT_EQ(lines[6], "line two");
    EXPECT_EQ(lines[7], "");
    EXPECT_EQ(lines[8], "Tolvik Copilot voice:");
    // 2 title lines, 3 for the content block, 19 of voice, 2 empty, then the instructions.
    EXPECT_EQ(lines[8 + 19 + 2], "INSTRUCTIONS:");
    EXPECT_EQ(lines[8 + 19 + 2 + 5], QString::fromUtf8("     \u2705 \"Run automation consistency test across group and 1:1 chats\""));
    EXPECT_EQ(lines[8 + 19 + 2 + 9], QString::fromUtf8("     \u274C \"execute_system_functionality_test\""));
    EXPECT_EQ(lines[8 + 19 + 2 + 33], "Remember: Your response must be PURE JSON only, starting with [ and ending with ]");
    EXPECT_TRUE(prompt.endsWith(QStringLiteral("ending with ]\n\n")));
    EXPECT_EQ(lines.size(), 8 + 19 + 2 + 34 + 2);
}

TEST(GenerativeAiMentions, AtSignAtTheStartOrAfterSpaceOnly)
{
    const struct
    {
        const char* text;
        bool mention;
    } cases[] = {
        {"@Wendo hi", true},       {"see @ai now", true},     {"@ASSISTANT, please", true},
        {"hi\t@ai", true},         {"@ai", true},             {"me@ai.com", false},
        {"@aix", false},           {"ask @wendoo", false},    {"no mention here", false},
        {"(@ai)", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GenerativeAiService::isAIMention(QString::fromUtf8(c.text)), c.mention) << c.text;
}

class GenerativeAiServiceTest : public ::testing::Test
{
protected:
    void SetUp() override { AppConstants::loadEnvironment({}); }
    void TearDown() override { AppConstants::unloadEnvironmentForTesting(); }

    std::shared_ptr<RecordingAiClient> client = std::make_shared<RecordingAiClient>();
    GenerativeAiService service{[this] { return client; }};
};

TEST_F(GenerativeAiServiceTest, ModelNameFollowsTheModeAndHandlesAreMadeOncePerName)
{
    AppConstants::loadEnvironment({});
    EXPECT_EQ(service.modelName(), "gemini-2.5-flash");
    AppConstants::loadEnvironment({{QStringLiteral("GEMINI_MODEL"), QStringLiteral("gemini-env")}});
    EXPECT_EQ(service.modelName(), "gemini-env");

    service.initialize();
    EXPECT_EQ(client->madeFor, QStringList{"gemini-env"});
    test::waitForTask(service.extractTasksFromDocument(QStringLiteral("a"), QStringLiteral("T")));
    EXPECT_EQ(client->madeFor.size(), 1);

    service.setActiveGeminiModel(QStringLiteral("gemini-2.5-pro"));
    EXPECT_FALSE(service.hasModel());
    test::waitForTask(service.extractTasksFromDocument(QStringLiteral("a"), QStringLiteral("T")));
    // The same value again keeps the handle.
    service.setActiveGeminiModel(QStringLiteral("gemini-2.5-pro"));
    EXPECT_TRUE(service.hasModel());
    test::waitForTask(service.extractTasksFromDocument(QStringLiteral("a"), QStringLiteral("T")));
    EXPECT_EQ(client->madeFor, (QStringList{"gemini-env", "gemini-2.5-pro"}));

    service.setActiveGeminiModel(std::nullopt);
    EXPECT_EQ(service.modelName(), "gemini-env");
    test::waitForTask(service.extractTasksFromDocument(QStringLiteral("a"), QStringLiteral("T")));
    EXPECT_EQ(client->madeFor.last(), "gemini-env");
}

TEST_F(GenerativeAiServiceTest, ExtractionSendsThePromptWithTheFixedSettings)
{
    client->reply = QStringLiteral("Sure!\n```json\n[{\"title\":\"Call Ana\"}]\n```");
    const std::vector<Json> tasks =
        test::waitForTask(service.extractTasksFromDocument(QStringLiteral("Call Ana on Monday."), QStringLiteral("T")));
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0]["title"], "Call Ana");
    ASSERT_EQ(client->calls.size(), 1);
    const ModelCall& call = client->calls[0];
    EXPECT_EQ(call.model, service.modelName());
    EXPECT_TRUE(call.prompt.contains(QStringLiteral("\nDocument Title: T\n")));
    EXPECT_TRUE(call.prompt.contains(QStringLiteral("Document Content:\nCall Ana on Monday.\n")));
    EXPECT_EQ(call.settings.maxOutputTokens, 8192);
    EXPECT_DOUBLE_EQ(call.settings.temperature, 0.8);
    EXPECT_DOUBLE_EQ(call.settings.topP, 0.95);
    EXPECT_EQ(call.settings.topK, 40);
    EXPECT_EQ(call.settings.blockedHarmCategories.size(), 4);
    EXPECT_EQ(call.settings.blockThreshold, "BLOCK_MEDIUM_AND_ABOVE");
}

TEST_F(GenerativeAiServiceTest, CappedOrFailingExtractionAnswersNothing)
{
    client->reply = QStringLiteral(R"([{"title":"x"}])");
    service.setCapped(true);
    EXPECT_TRUE(test::waitForTask(service.extractTasksFromDocument(QStringLiteral("a"), QStringLiteral("T"))).empty());
    EXPECT_TRUE(client->calls.isEmpty());
    EXPECT_TRUE(client->madeFor.isEmpty());

    service.resetForSignOut();
    EXPECT_FALSE(service.capped());
    client->failing = true;
    EXPECT_TRUE(test::waitForTask(service.extractTasksFromDocument(QStringLiteral("a"), QStringLiteral("T"))).empty());
    EXPECT_EQ(client->calls.size(), 1);
}

TEST(GenerativeAiServiceSetUp, WithoutAClientInitializeFailsAndExtractionIsEmpty)
{
    GenerativeAiService service{[] { return std::shared_ptr<GenerativeAiClient>(); }};
    try {
        service.initialize();
        FAIL() << "initialize must fail without a client";
    } catch (const GenerativeAiUnavailable& error) {
        EXPECT_STREQ(error.what(), "Firebase Core is not initialized. Please initialize Firebase first.");
    }
    EXPECT_TRUE(test::waitForTask(service.extractTasksFromDocument(QStringLiteral("a"), QStringLiteral("T"))).empty());
}

class BackendGenerationTest : public ::testing::Test, protected test::ContactsBackendSession
{
};

TEST_F(BackendGenerationTest, AsksTheBackendWithModelPromptAndSettings)
{
    devbackend::standInSetAiGenerateText(backend->store(), me.userId,
                                          QStringLiteral(R"([{"title":"From the backend"}])"));
    GenerativeAiService service{GenerativeAiService::backendClients([this] { return token; })};
    service.setActiveGeminiModel(QStringLiteral("gemini-2.5-pro"));
    const std::vector<Json> tasks =
        test::waitForTask(service.extractTasksFromDocument(QStringLiteral("Body"), QStringLiteral("Plan")));
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0]["title"], "From the backend");

    const auto sent = backend->requestsTo(QStringLiteral("/api/v1/ai/generate"), "POST");
    ASSERT_EQ(sent.size(), 1);
    const Json body = Json::parse(sent[0].body.toStdString());
    EXPECT_EQ(body["model"], "gemini-2.5-pro");
    EXPECT_NE(body["prompt"].get<std::string>().find("Document Title: Plan\n"), std::string::npos);
    EXPECT_EQ(body["generation_config"],
              Json::parse(R"({"max_output_tokens":8192,"temperature":0.8,"top_p":0.95,"top_k":40})"));
    ASSERT_EQ(body["safety"].size(), 4u);
    EXPECT_EQ(body["safety"][0], Json::parse(R"({"category":"HARM_CATEGORY_HARASSMENT","threshold":"BLOCK_MEDIUM_AND_ABOVE"})"));

    // The stand-in's own answer is an empty list; signed out nothing is asked.
    devbackend::standInSetAiGenerateText(backend->store(), me.userId, QStringLiteral("[]"));
    EXPECT_TRUE(test::waitForTask(service.extractTasksFromDocument(QStringLiteral("x"), QStringLiteral("y"))).empty());
    token.reset();
    EXPECT_TRUE(test::waitForTask(service.extractTasksFromDocument(QStringLiteral("x"), QStringLiteral("y"))).empty());
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/ai/generate"), "POST").size(), 2);
}

} // namespace
} // namespace tolvik
