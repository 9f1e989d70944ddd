#include "services/generative_ai/generative_ai_service.h"

#include "core/config/app_constants.h"
#include "services/generative_ai/task_extraction.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QUrl>

namespace tolvik {
namespace generative_ai_service_detail {

Q_LOGGING_CATEGORY(lcGenerativeAi, "tolvik.generative_ai")

std::shared_ptr<GenerativeAiClient> backendClientWhenConfigured(const AccessTokenSource& tokens)
{
    const QUrl backend(AppConstants::backendUrl());
    if (!backend.isValid() || backend.host().isEmpty())
        return nullptr;
    return std::make_shared<BackendGenerativeAiClient>(tokens);
}

} // namespace generative_ai_service_detail

GenerativeAiUnavailable::GenerativeAiUnavailable()
    : std::runtime_error(GenerativeAiService::kUnavailableMessage)
{
}

GenerativeAiService::GenerativeAiService(ClientFactory factory) : _factory(std::move(factory)) {}

GenerativeAiService::ClientFactory GenerativeAiService::backendClients(AccessTokenSource tokens)
{
    return [tokens = std::move(tokens)] { return generative_ai_service_detail::backendClientWhenConfigured(tokens); };
}

GenerativeAiService::~GenerativeAiService()
{
    if (_removeTeardown)
        _removeTeardown();
}

void GenerativeAiService::initialize()
{
    std::shared_ptr<GenerativeAiClient> client;
    try {
        client = _factory ? _factory() : nullptr;
    } catch (const std::exception&) {
        client = nullptr; // reported below as unavailable
    }
    if (!client)
        throw GenerativeAiUnavailable();
    _model = client->makeModel(modelName(), modelSettings());
}

void GenerativeAiService::setActiveGeminiModel(std::optional<QString> model)
{
    if (model == _activeGeminiModel)
        return;
    _activeGeminiModel = std::move(model);
    _model.reset();
}

QString GenerativeAiService::modelName() const
{
    return _activeGeminiModel ? *_activeGeminiModel : AppConstants::geminiModel();
}

QCoro::Task<std::vector<Json>> GenerativeAiService::extractTasksFromDocument(QString content, QString title)
{
    if (_capped)
        co_return {};
    try {
        if (!_model)
            initialize();
        // Held here: a model change meanwhile drops only the service's handle.
        const std::shared_ptr<GenerativeModel> model = _model;
        if (!model)
            co_return {};
        const QString reply = co_await model->generateText(buildTaskExtractionPrompt(content, title));
        co_return parseTaskExtractionResponse(reply);
    } catch (...) {
        logCaughtFailure(generative_ai_service_detail::lcGenerativeAi(), "extracting tasks from a document");
    }
    co_return {};
}

bool GenerativeAiService::isAIMention(const QString& text)
{
    static const QRegularExpression mention(QStringLiteral(R"((?:^|\s)@(?:wendo|ai|assistant)\b)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return mention.match(text).hasMatch();
}

void GenerativeAiService::resetForSignOut()
{
    _capped = false;
}

} // namespace tolvik
