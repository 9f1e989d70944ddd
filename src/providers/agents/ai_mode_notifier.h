#pragma once

#include "providers/session/session_services.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class AccountSlots;
class AgentService;
class GenerativeAiService;
class Preferences;

// US dollars per million tokens.
struct AiModelPrice
{
    double input = 0;
    double output = 0;
    bool operator==(const AiModelPrice&) const = default;
};

// Which provider the assistant uses and at which tier ("heavy", "moderate",
// "low"), with the models and prices each choice means.
struct AiModeState
{
    QString provider = QStringLiteral("fireworks");
    QString mode = QStringLiteral("moderate");
    // provider -> tier -> model identifier
    QMap<QString, QMap<QString, QString>> modelsByProvider;
    QStringList providers{QStringLiteral("fireworks")};
    QMap<QString, AiModelPrice> pricing;
    // A choice is being sent.
    bool saving = false;

    bool operator==(const AiModeState&) const = default;

    // The model of the provider at the mode; none when either is not listed.
    std::optional<QString> currentModel() const;

    // The built-in starting point before stored choices and the backend's word.
    static AiModeState builtIn();
};

// The model the generative-AI service should use: `model` for "gemini", none
// otherwise (the service's configured default).
std::optional<QString> geminiModelForMode(const QString& provider, const std::optional<QString>& model);

// Holds the AI mode: the built-in models, then the device's stored choices
// ("ai_mode", "ai_provider"), then the backend's configuration. A choice shows
// at once, is sent, and is put back when the backend refuses it.
class AiModeNotifier final : public StateNotifier<AiModeState>
{
public:
    static constexpr const char* kModeKey = "ai_mode";
    static constexpr const char* kProviderKey = "ai_provider";

    // nullptr `service`: one of its own that sends no token; nullptr `preferences`: the process's;
    // nullptr `generativeAi`: no account's model follows the mode (signed out).
    explicit AiModeNotifier(AgentService* service = nullptr, Preferences* preferences = nullptr,
                            GenerativeAiService* generativeAi = nullptr);
    ~AiModeNotifier() override;

    void setMode(const QString& mode);
    void setProvider(const QString& provider);

    // Reads the backend's configuration into the state; any failure keeps the
    // state as it is. The constructor starts one.
    [[nodiscard]] QCoro::Task<void> load();

    // The backend's configuration over the state: an empty or missing part
    // keeps what was there; a part of the wrong kind (or a price that is no
    // number) refuses the whole configuration.
    static std::optional<AiModeState> merged(const AiModeState& state, const Json& config);
    static bool isTier(const QString& mode);

    // Sign-out and account switch: the stored choices belong to the account
    // that made them.
    static std::function<void()> registerSignOutReset(AccountSlots& slots, Preferences* preferences = nullptr);

private:
    AgentService& service() const;
    Preferences& preferences() const;
    void loadCached();
    void pushToGenerativeAi();
    // One choice: `field` is "mode" or "provider".
    void choose(const QString& field, const QString& value);
    [[nodiscard]] QCoro::Task<void> send(QString field, QString value, QString previous);

    std::unique_ptr<AgentService> _ownService;
    AgentService* _service;
    Preferences* _preferences;
    GenerativeAiService* _generativeAi;
    int _sending = 0;
};

// The window's holder; another signed-in user gets a fresh one.
std::unique_ptr<AiModeNotifier> makeAiModeNotifier(StateContainer& container);

extern const Provider<AiModeNotifier> aiModeProvider;

// The window's account's AI settings client (signed out: one that sends no token).
extern const Provider<AccountServiceNotifier<AgentService>> agentServiceProvider;

} // namespace tolvik
