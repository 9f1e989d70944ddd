#pragma once

#include "services/backend/backend_json_client.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <memory>

namespace tolvik {

// How a model handle is made: output limit, sampling and the harm categories
// blocked from medium probability upwards.
struct GenerativeModelSettings
{
    int maxOutputTokens = 8192;
    double temperature = 0.8;
    double topP = 0.95;
    int topK = 40;
    QStringList blockedHarmCategories{QStringLiteral("HARM_CATEGORY_HARASSMENT"),
                                      QStringLiteral("HARM_CATEGORY_HATE_SPEECH"),
                                      QStringLiteral("HARM_CATEGORY_SEXUALLY_EXPLICIT"),
                                      QStringLiteral("HARM_CATEGORY_DANGEROUS_CONTENT")};
    QString blockThreshold = QStringLiteral("BLOCK_MEDIUM_AND_ABOVE");

    bool operator==(const GenerativeModelSettings&) const = default;
};

// One model, ready to answer prompts.
class GenerativeModel
{
public:
    virtual ~GenerativeModel() = default;
    // The reply's text ("" when it has none); throws when the model refuses,
    // blocks or cannot be reached.
    [[nodiscard]] virtual QCoro::Task<QString> generateText(QString prompt) = 0;
};

// Where model handles come from: the backend in the app, a fake in tests.
class GenerativeAiClient
{
public:
    virtual ~GenerativeAiClient() = default;
    virtual std::shared_ptr<GenerativeModel> makeModel(const QString& modelName,
                                                       const GenerativeModelSettings& settings) = 0;
};

// Asks the backend (POST "/api/v1/ai/generate" {"model", "prompt",
// "generation_config", "safety"} -> {"text"}), so generation follows the
// user's AI mode, caps and policy on the server.
class BackendGenerativeAiClient final : public GenerativeAiClient
{
public:
    static constexpr qint64 kReceiveTimeoutMs = 120000;

    explicit BackendGenerativeAiClient(AccessTokenSource tokens) : _tokens(std::move(tokens)) {}

    std::shared_ptr<GenerativeModel> makeModel(const QString& modelName,
                                               const GenerativeModelSettings& settings) override;

private:
    AccessTokenSource _tokens;
};

} // namespace tolvik
