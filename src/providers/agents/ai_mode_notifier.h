#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace tolvik {

class AgentService;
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

    // The built-in starting point before stored choices and the backend's word.
    static AiModeState builtIn();
};

// Holds the AI mode: the built-in models, then the device's stored choices
// ("ai_mode", "ai_provider"), then the backend's configuration. A choice shows
// at once, is sent, and is put back when the backend refuses it.
class AiModeNotifier final : public StateNotifier<AiModeState>
{
public:
    static constexpr const char* kModeKey = "ai_mode";
    static constexpr const char* kProviderKey = "ai_provider";

    // nullptr: AgentService::instance() and Preferences::instance().
    explicit AiModeNotifier(AgentService* service = nullptr, Preferences* preferences = nullptr);

    void setMode(const QString& mode);
    void setProvider(const QString& provider);

    // The backend's configuration merged over the state: an empty or missing
    // part keeps what was there.
    static AiModeState merged(AiModeState state, const Json& config);
    static bool isTier(const QString& mode);

private:
    AgentService& service() const;
    Preferences& preferences() const;
    [[nodiscard]] QCoro::Task<void> load();
    // One choice: `field` is "mode" or "provider".
    void choose(const QString& field, const QString& value);
    [[nodiscard]] QCoro::Task<void> send(QString field, QString value, QString previous);

    AgentService* _service;
    Preferences* _preferences;
    int _sending = 0;
};

// The window's holder; another signed-in user gets a fresh one.
std::unique_ptr<AiModeNotifier> makeAiModeNotifier(StateContainer& container);

inline const Provider<AiModeNotifier> aiModeProvider{"aiModeProvider", makeAiModeNotifier};

} // namespace tolvik
