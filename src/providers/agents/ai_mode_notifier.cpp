#include "providers/agents/ai_mode_notifier.h"

#include "providers/session/account_session_provider.h"

#include "providers/features/workspace_source.h"
#include "providers/state/state_container.h"
#include "services/account/account_cleanup.h"
#include "services/agents/agent_service.h"
#include "services/generative_ai/generative_ai_service.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/prefs/preferences.h"

#include <QPointer>

#include <algorithm>
#include <exception>

namespace tolvik {
namespace ai_mode_notifier_detail {

QString& aiModeField(AiModeState& state, const QString& field)
{
    return field == QLatin1String("mode") ? state.mode : state.provider;
}

// A value as text: strings as they are, anything else as it reads.
QString aiModeText(const Json& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return displayText(value);
}

// The part under `key`: absent (or null) is an empty value of its kind, another
// kind refuses the configuration.
std::optional<Json> aiModePart(const Json& config, std::string_view key, bool list)
{
    const Json* part = JsonRead::field(config, key);
    if (!part)
        return list ? Json::array() : Json::object();
    if (list ? !part->is_array() : !part->is_object())
        return std::nullopt;
    return *part;
}

} // namespace ai_mode_notifier_detail

std::optional<QString> AiModeState::currentModel() const
{
    const auto byMode = modelsByProvider.constFind(provider);
    if (byMode == modelsByProvider.constEnd())
        return std::nullopt;
    const auto model = byMode->constFind(mode);
    if (model == byMode->constEnd())
        return std::nullopt;
    return *model;
}

AiModeState AiModeState::builtIn()
{
    AiModeState state;
    const QString flash = QStringLiteral("accounts/fireworks/models/glm-5p3-flash");
    state.modelsByProvider[QStringLiteral("fireworks")] = {
        {QStringLiteral("low"), flash},
        {QStringLiteral("moderate"), flash},
        {QStringLiteral("heavy"), flash},
    };
    state.modelsByProvider[QStringLiteral("anthropic")] = {
        {QStringLiteral("low"), QStringLiteral("claude-haiku-4-5-20251001")},
        {QStringLiteral("moderate"), QStringLiteral("claude-sonnet-4-5-20250514")},
        {QStringLiteral("heavy"), QStringLiteral("claude-opus-4-5-20250514")},
    };
    return state;
}

std::optional<QString> geminiModelForMode(const QString& provider, const std::optional<QString>& model)
{
    if (provider == QLatin1String("gemini"))
        return model;
    return std::nullopt;
}

AiModeNotifier::AiModeNotifier(AgentService* service, Preferences* preferences, GenerativeAiService* generativeAi)
    : StateNotifier(AiModeState::builtIn()), _service(service), _preferences(preferences), _generativeAi(generativeAi)
{
    if (!_service) {
        _ownService = std::make_unique<AgentService>([] { return std::optional<QString>(); });
        _service = _ownService.get();
    }
    loadCached();
    spawn(load(), "AI mode load");
}

AiModeNotifier::~AiModeNotifier() = default;

AgentService& AiModeNotifier::service() const
{
    return *_service;
}

Preferences& AiModeNotifier::preferences() const
{
    return _preferences ? *_preferences : Preferences::instance();
}

bool AiModeNotifier::isTier(const QString& mode)
{
    return mode == QLatin1String("heavy") || mode == QLatin1String("moderate") || mode == QLatin1String("low");
}

void AiModeNotifier::loadCached()
{
    AiModeState start = state();
    if (const std::optional<QString> mode = preferences().getString(QString::fromLatin1(kModeKey));
        mode && isTier(*mode))
        start.mode = *mode;
    if (const std::optional<QString> provider = preferences().getString(QString::fromLatin1(kProviderKey));
        provider && start.providers.contains(*provider))
        start.provider = *provider;
    setState(std::move(start));
}

void AiModeNotifier::pushToGenerativeAi()
{
    if (_generativeAi)
        _generativeAi->setActiveGeminiModel(geminiModelForMode(state().provider, state().currentModel()));
}

std::optional<AiModeState> AiModeNotifier::merged(const AiModeState& state, const Json& config)
{
    namespace amd = ai_mode_notifier_detail;
    if (!config.is_object())
        return std::nullopt;
    const std::optional<Json> models = amd::aiModePart(config, "models", false);
    const std::optional<Json> providers = amd::aiModePart(config, "providers", true);
    const std::optional<Json> pricing = amd::aiModePart(config, "pricing", false);
    if (!models || !providers || !pricing)
        return std::nullopt;

    QMap<QString, QMap<QString, QString>> byProvider;
    for (auto it = models->begin(); it != models->end(); ++it) {
        if (!it.value().is_object())
            continue;
        QMap<QString, QString> byMode;
        for (auto tier = it.value().begin(); tier != it.value().end(); ++tier)
            byMode.insert(QString::fromStdString(tier.key()), amd::aiModeText(tier.value()));
        byProvider.insert(QString::fromStdString(it.key()), byMode);
    }
    QStringList keys;
    for (const Json& provider : *providers)
        keys.append(amd::aiModeText(provider));
    QMap<QString, AiModelPrice> prices;
    for (auto it = pricing->begin(); it != pricing->end(); ++it) {
        if (!it.value().is_object())
            continue;
        const Json* input = JsonRead::field(it.value(), "input");
        const Json* output = JsonRead::field(it.value(), "output");
        if ((input && !input->is_number()) || (output && !output->is_number()))
            return std::nullopt;
        if (input && output)
            prices.insert(QString::fromStdString(it.key()), AiModelPrice{input->get<double>(), output->get<double>()});
    }

    AiModeState next = state;
    if (const Json* provider = JsonRead::field(config, "provider"))
        next.provider = amd::aiModeText(*provider);
    if (const Json* mode = JsonRead::field(config, "mode"))
        next.mode = amd::aiModeText(*mode);
    if (!byProvider.isEmpty())
        next.modelsByProvider = std::move(byProvider);
    if (!keys.isEmpty())
        next.providers = std::move(keys);
    if (!prices.isEmpty())
        next.pricing = std::move(prices);
    return next;
}

QCoro::Task<void> AiModeNotifier::load()
{
    QPointer<AiModeNotifier> self(this);
    AgentService* api = &service();
    Json config;
    try {
        config = co_await api->getAiModeConfig();
    } catch (const std::exception&) {
        co_return; // the state stays as it is
    }
    if (!self || self->isDisposed())
        co_return;
    std::optional<AiModeState> next = merged(self->state(), config);
    if (!next)
        co_return;
    next->saving = self->state().saving;
    self->setState(std::move(*next));
    self->pushToGenerativeAi();
}

void AiModeNotifier::setMode(const QString& mode)
{
    if (!isTier(mode))
        return;
    choose(QStringLiteral("mode"), mode);
}

void AiModeNotifier::setProvider(const QString& provider)
{
    if (provider.isEmpty())
        return;
    choose(QStringLiteral("provider"), provider);
}

void AiModeNotifier::choose(const QString& field, const QString& value)
{
    AiModeState next = state();
    QString& slot = ai_mode_notifier_detail::aiModeField(next, field);
    const QString previous = slot;
    slot = value;
    next.saving = true;
    ++_sending;
    setState(std::move(next));
    spawn(send(field, value, previous), "AI mode change");
}

QCoro::Task<void> AiModeNotifier::send(QString field, QString value, QString previous)
{
    QPointer<AiModeNotifier> self(this);
    AgentService* api = &service();
    Preferences* prefs = &preferences();
    const bool isMode = field == QLatin1String("mode");
    bool sent = false;
    try {
        auto saving = isMode ? api->setAiMode(value) : api->setAiMode(std::nullopt, value);
        co_await std::move(saving);
        sent = true;
    } catch (const std::exception&) {
        sent = false;
    }
    // What the server accepted shows first at the next start.
    if (sent)
        prefs->setString(QString::fromLatin1(isMode ? kModeKey : kProviderKey), value);
    if (!self || self->isDisposed())
        co_return;
    if (sent)
        self->pushToGenerativeAi();
    AiModeState next = self->state();
    QString& slot = ai_mode_notifier_detail::aiModeField(next, field);
    // A later choice of the same setting owns it now; only this one's own value goes back.
    if (!sent && slot == value)
        slot = previous;
    self->_sending = std::max(0, self->_sending - 1);
    next.saving = self->_sending > 0;
    self->setState(std::move(next));
}

std::function<void()> AiModeNotifier::registerSignOutReset(AccountSlots& slots, Preferences* preferences)
{
    return slots.add(AccountSlot::AiSettingsClear, [preferences](AccountSlotContext) -> QCoro::Task<void> {
        Preferences& prefs = preferences ? *preferences : Preferences::instance();
        prefs.remove(QString::fromLatin1(kModeKey));
        prefs.remove(QString::fromLatin1(kProviderKey));
        co_return;
    });
}

std::unique_ptr<AiModeNotifier> makeAiModeNotifier(StateContainer& container)
{
    AccountSession* session = sessionOf(container);
    auto notifier = std::make_unique<AiModeNotifier>(container.read(agentServiceProvider).state(), nullptr,
                                                     session ? &GenerativeAiService::of(*session) : nullptr);
    auto& userId = container.read(signedInUserIdProvider);
    QPointer<StateContainer> owner(&container);
    QObject::connect(&userId, &StateNotifierBase::changed, notifier.get(), [owner] {
        if (owner)
            owner->invalidate(aiModeProvider);
    }, Qt::QueuedConnection);
    return notifier;
}

const Provider<AiModeNotifier> aiModeProvider{"aiModeProvider", makeAiModeNotifier};

const Provider<AccountServiceNotifier<AgentService>> agentServiceProvider{
    "agentServiceProvider", [](StateContainer& container) {
        return accountServiceHolder<AgentService>(container,
                                                  [](AccountSession* session) {
                                                      return std::make_unique<AgentService>(
                                                          session ? session->credentials().currentToken
                                                                  : AccessTokenSource([] { return std::optional<QString>(); }));
                                                  });
    }};

} // namespace tolvik
