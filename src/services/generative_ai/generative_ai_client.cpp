#include "services/generative_ai/generative_ai_client.h"

#include "services/backend/backend_json_client.h"
#include "utils/json/json.h"

namespace tolvik {
namespace backend_generative_ai_detail {

Json generationRequestBody(const QString& model, const QString& prompt, const GenerativeModelSettings& settings)
{
    Json safety = Json::array();
    for (const QString& category : settings.blockedHarmCategories)
        safety.push_back(Json{{"category", category.toStdString()}, {"threshold", settings.blockThreshold.toStdString()}});
    return Json{{"model", model.toStdString()},
                {"prompt", prompt.toStdString()},
                {"generation_config",
                 Json{{"max_output_tokens", settings.maxOutputTokens},
                      {"temperature", settings.temperature},
                      {"top_p", settings.topP},
                      {"top_k", settings.topK}}},
                {"safety", std::move(safety)}};
}

class BackendGenerativeModel final : public GenerativeModel
{
public:
    BackendGenerativeModel(QString name, GenerativeModelSettings settings, AccessTokenSource tokens)
        : _name(std::move(name))
        , _settings(std::move(settings))
        , _client(std::move(tokens), QStringLiteral("/api/v1"), BackendGenerativeAiClient::kReceiveTimeoutMs)
    {
    }

    QCoro::Task<QString> generateText(QString prompt) override
    {
        const Json answer = co_await _client.post(QStringLiteral("/ai/generate"),
                                                  generationRequestBody(_name, prompt, _settings));
        if (answer.is_object()) {
            const auto text = answer.find("text");
            if (text != answer.end() && text->is_string())
                co_return QString::fromStdString(text->get<std::string>());
        }
        co_return QString();
    }

private:
    QString _name;
    GenerativeModelSettings _settings;
    BackendJsonClient _client;
};

} // namespace backend_generative_ai_detail

std::shared_ptr<GenerativeModel> BackendGenerativeAiClient::makeModel(const QString& modelName,
                                                                      const GenerativeModelSettings& settings)
{
    return std::make_shared<backend_generative_ai_detail::BackendGenerativeModel>(modelName, settings, _tokens);
}

} // namespace tolvik
