#pragma once

#include "services/generative_ai/generative_ai_client.h"
#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tolvik {

class AccountSession;

// No client to reach a model could be made.
class GenerativeAiUnavailable : public std::runtime_error
{
public:
    GenerativeAiUnavailable();
};

// The app's own calls to a generative model: the tasks in a document, and
// whether a text addresses the AI. Generation goes through the backend, and
// not at all while the user's AI is capped.
class GenerativeAiService
{
public:
    static constexpr const char* kUnavailableMessage =
        "Firebase Core is not initialized. Please initialize Firebase first.";

    // Makes the client, or answers null when none can be made.
    using ClientFactory = std::function<std::shared_ptr<GenerativeAiClient>()>;

    explicit GenerativeAiService(ClientFactory factory);
    // The backend's client speaking with `tokens`, while a backend address is configured.
    static ClientFactory backendClients(AccessTokenSource tokens);

    // The session's, over the backend's client; back to uncapped in its teardown.
    static GenerativeAiService& of(AccountSession& session);
    ~GenerativeAiService();
    GenerativeAiService(const GenerativeAiService&) = delete;
    GenerativeAiService& operator=(const GenerativeAiService&) = delete;

    // Makes the model handle for modelName(); throws GenerativeAiUnavailable
    // when no client can be made.
    void initialize();

    // The model the AI mode chose; a new value drops the handle so the next
    // extraction makes one for it.
    void setActiveGeminiModel(std::optional<QString> model);
    const std::optional<QString>& activeGeminiModel() const { return _activeGeminiModel; }
    // activeGeminiModel, else the configured default.
    QString modelName() const;
    bool hasModel() const { return _model != nullptr; }

    // While capped, extraction answers nothing without asking the model.
    void setCapped(bool capped) { _capped = capped; }
    bool capped() const { return _capped; }

    // The task objects the model finds in a document; never throws, empty on
    // any failure.
    [[nodiscard]] QCoro::Task<std::vector<Json>> extractTasksFromDocument(QString content, QString title);

    // "@wendo", "@ai" or "@assistant" at the start or after white space.
    static bool isAIMention(const QString& text);

    static GenerativeModelSettings modelSettings() { return {}; }

    // Sign-out and account switch: the next user's cap is not known yet.
    void resetForSignOut();

private:
    ClientFactory _factory;
    std::shared_ptr<GenerativeModel> _model;
    std::optional<QString> _activeGeminiModel;
    bool _capped = false;
    std::function<void()> _removeTeardown;
};

} // namespace tolvik
