#include "providers/agents/ai_mode_notifier.h"

#include "providers/features/workspace_source.h"
#include "providers/state/state_container.h"
#include "services/agents/agent_service.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/prefs/preferences.h"

#include <QPointer>

#include <algorithm>
#include <exception>

namespace tolvik {
namespace ai_mode_notifier_detail {

Json aiModeChangeBody(const QString& field, const QString& value)
{
    Json body = Json::object();
    body[field.toStdString()] = value.toStdString();
    return body;
}

QString& aiModeField(AiModeState& state, const QString& field)
{
    return field == QLatin1String("mode") ? state.mode : state.provider;
}

} // namespace ai_mode_notifier_detail

AiModeState AiModeState::builtIn()
{
    AiModeState state;
    state.modelsByProvider[QStringLiteral("fireworks")] = {
        {QStringLiteral("heavy"), QStringLiteral("accounts/fireworks/models/deepseek-r1")},
        {QStringLiteral("moderate"), QStringLiteral("accounts/fireworks/models/qwen3-235b-a22b")},
        {QStringLiteral("low"), QStringLiteral("accounts/fireworks/models/llama-v3p1-8b-instruct")},
    };
    state.modelsByProvider[QStringLiteral("anthropic")] = {
        {QStringLiteral("heavy"), QStringLiteral("claude-opus-4-1")},
        {QStringLiteral("moderate"), QStringLiteral("claude-sonnet-4-5")},
        {QStringLiteral("low"), QStringLiteral("claude-haiku-4-5")},
    };
    return state;
}

AiModeNotifier::AiModeNotifier(AgentService* service, Preferences* preferences)
    : StateNotifier(AiModeState::builtIn()), _service(service), _preferences(preferences)
{
    AiModeState start = state();
    if (const std::optional<QString> mode = this->preferences().getString(QString::fromLatin1(kModeKey));
        mode && isTier(*mode))
        start.mode = *mode;
    if (const std::optional<QString> provider = this->preferences().getString(QString::fromLatin1(kProviderKey));
        provider && start.providers.contains(*provider))
        start.provider = *provider;
    setState(std::move(start));
    spawn(load(), "AI mode load");
}

AgentService& AiModeNotifier::service() const
{
    return _service ? *_service : AgentService::instance();
}

Preferences& AiModeNotifier::preferences() const
{
    return _preferences ? *_preferences : Preferences::instance();
}

bool AiModeNotifier::isTier(const QString& mode)
{
    return mode == QLatin1String("heavy") || mode == QLatin1String("moderate") || mode == QLatin1String("low");
}

AiModeState AiModeNotifier::merged(AiModeState state, const Json& config)
{
    if (!config.is_object())
        return state;
    if (const Json* models = JsonRead::object(config, "models"); models && !models->empty()) {
        QMap<QString, QMap<QString, QString>> byProvider;
        for (auto it = models->begin(); it != models->end(); ++it) {
            if (!it.value().is_object())
                continue;
            QMap<QString, QString> tiers;
            for (auto tier = it.value().begin(); tier != it.value().end(); ++tier) {
                if (const std::optional<QString> model = JsonRead::text(tier.value()))
                    tiers.insert(QString::fromStdString(tier.key()), *model);
            }
            byProvider.insert(QString::fromStdString(it.key()), tiers);
        }
        if (!byProvider.isEmpty())
            state.modelsByProvider = byProvider;
    }
    if (const QStringList providers = JsonRead::stringList(config, "providers"); !providers.isEmpty())
        state.providers = providers;
    if (const Json* pricing = JsonRead::object(config, "pricing"); pricing && !pricing->empty()) {
        QMap<QString, AiModelPrice> prices;
        for (auto it = pricing->begin(); it != pricing->end(); ++it) {
            if (!it.value().is_object())
                continue;
            prices.insert(QString::fromStdString(it.key()),
                          AiModelPrice{JsonRead::number(it.value(), "input").value_or(0),
                                       JsonRead::number(it.value(), "output").value_or(0)});
        }
        if (!prices.isEmpty())
            state.pricing = prices;
    }
    if (const std::optional<QString> provider = JsonRead::text(config, "provider"); provider && !provider->isEmpty())
        state.provider = *provider;
    if (const std::optional<QString> mode = JsonRead::text(config, "mode"); mode && isTier(*mode))
        state.mode = *mode;
    return state;
}

QCoro::Task<void> AiModeNotifier::load()
{
    QPointer<AiModeNotifier> self(this);
    AgentService* api = &service();
    Json config;
    try {
        config = co_await api->getAiMode();
    } catch (const std::exception&) {
        co_return; // the state stays as it is
    }
    if (!self || self->isDisposed())
        co_return;
    AiModeState next = merged(self->state(), config);
    next.saving = self->state().saving;
    self->setState(std::move(next));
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
    bool sent = false;
    try {
        co_await api->putAiMode(ai_mode_notifier_detail::aiModeChangeBody(field, value));
        sent = true;
    } catch (const std::exception&) {
        sent = false;
    }
    if (sent)
        prefs->setString(QString::fromLatin1(field == QLatin1String("mode") ? kModeKey : kProviderKey), value);
    if (!self || self->isDisposed())
        co_return;
    AiModeState next = self->state();
    QString& slot = ai_mode_notifier_detail::aiModeField(next, field);
    // A later choice of the same setting owns it now; only this one's own value goes back.
    if (!sent && slot == value)
        slot = previous;
    self->_sending = std::max(0, self->_sending - 1);
    next.saving = self->_sending > 0;
    self->setState(std::move(next));
}

std::unique_ptr<AiModeNotifier> makeAiModeNotifier(StateContainer& container)
{
    auto notifier = std::make_unique<AiModeNotifier>();
    auto& userId = container.read(signedInUserIdProvider);
    QPointer<StateContainer> owner(&container);
    QObject::connect(&userId, &StateNotifierBase::changed, notifier.get(), [owner] {
        if (owner)
            owner->invalidate(aiModeProvider);
    }, Qt::QueuedConnection);
    return notifier;
}

} // namespace tolvik
