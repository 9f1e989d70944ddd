#include "providers/connectors/repository_pr_rules_notifier.h"

#include "models/common/record_json.h"
#include "providers/features/workspace_source.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/backend/backend_api_exception.h"
#include "services/backend/backend_json_client.h"
#include "utils/async/spawn.h"
#include "utils/prefs/preferences.h"

#include <QPointer>

namespace tolvik {

namespace {

bool prRulesAlive(const QPointer<RepositoryPrRulesNotifier>& holder)
{
    return holder && !holder->isDisposed();
}

const QString kPrRulesCouldNotSave = QStringLiteral("Couldn't save that.");

} // namespace

RepositoryPrRulesNotifier::RepositoryPrRulesNotifier(QString teamId, QString userId,
                                                     std::function<std::optional<QString>()> tokens)
    : StateNotifier(RepositoryPrRulesState{}), _teamId(std::move(teamId)), _userId(std::move(userId)),
      _tokens(std::move(tokens))
{
}

RepositoryPrRulesNotifier::RepositoryPrRulesNotifier(QString teamId, QString userId, RepositoryPrRulesState initial)
    : StateNotifier(std::move(initial)), _teamId(std::move(teamId)), _userId(std::move(userId)),
      _tokens([] { return std::optional<QString>(); })
{
}

QString RepositoryPrRulesNotifier::cacheKey(const QString& userId, const QString& teamId)
{
    return QStringLiteral("repository-pr-rules:") + userId + QLatin1Char(':') + teamId;
}

QList<RepositoryPrSettings> RepositoryPrRulesNotifier::parseRules(const Json& value)
{
    QList<RepositoryPrSettings> rules;
    if (!value.is_array())
        return rules;
    for (const Json& entry : value) {
        if (!entry.is_object())
            continue;
        const auto repository = entry.find("repository");
        if (repository == entry.end() || !repository->is_string())
            continue;
        rules.append(RepositoryPrSettings::fromJson(entry));
    }
    return rules;
}

QCoro::Task<void> RepositoryPrRulesNotifier::hydrate()
{
    try {
        if (const std::optional<QString> text = Preferences::instance().getString(cacheKey(_userId, _teamId))) {
            const std::optional<Json> json = parseJson(*text);
            if (json && !state().rules)
                setState(RepositoryPrRulesState{parseRules(*json), false, {}});
        }
    } catch (const std::exception&) {
        // A copy that cannot be read waits for the backend.
    }
    co_await refreshRules();
}

QCoro::Task<void> RepositoryPrRulesNotifier::refreshRules()
{
    QPointer<RepositoryPrRulesNotifier> self(this);
    Json query = Json::object();
    query["team_id"] = _teamId.toStdString();
    try {
        const BackendJsonClient client(_tokens);
        const Json answer = co_await client.get(QStringLiteral("/repositories/pr-settings"), std::move(query));
        if (!prRulesAlive(self))
            co_return;
        const Json repositories = answer.is_object() ? answer.value("repositories", Json()) : Json::array();
        QList<RepositoryPrSettings> rules = parseRules(repositories);
        self->setState(RepositoryPrRulesState{std::move(rules), false, self->state().errors});
        self->writeCache();
    } catch (const std::exception&) {
        if (prRulesAlive(self)) {
            RepositoryPrRulesState next = self->state();
            next.failed = !next.rules.has_value();
            self->setState(std::move(next));
        }
    }
}

QCoro::Task<void> RepositoryPrRulesNotifier::update(QString repository, Json changes)
{
    if (!state().rules)
        co_return;
    std::optional<RepositoryPrSettings> found;
    for (const RepositoryPrSettings& rule : *state().rules) {
        if (rule.repository == repository) {
            found = rule;
            break;
        }
    }
    if (!found)
        co_return;
    Json optimistic = found->toJson();
    Json body = Json::object();
    body["team_id"] = _teamId.toStdString();
    body["repository"] = repository.toStdString();
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        optimistic[it.key()] = it.value();
        body[it.key()] = it.value();
    }
    try {
        replaceRule(RepositoryPrSettings::fromJson(optimistic), std::nullopt);
    } catch (const std::exception&) {
        // A change of the wrong kind is refused before it is shown or sent.
        replaceRule(*found, kPrRulesCouldNotSave);
        co_return;
    }

    QPointer<RepositoryPrRulesNotifier> self(this);
    std::optional<QString> failure;
    try {
        const BackendJsonClient client(_tokens);
        const Json answer = co_await client.put(QStringLiteral("/repositories/pr-settings"), std::move(body));
        if (!prRulesAlive(self))
            co_return;
        if (!answer.is_object())
            throw JsonFormatError("expected a JSON object");
        self->replaceRule(RepositoryPrSettings::fromJson(answer), std::nullopt);
        self->writeCache();
    } catch (const BackendApiException& refusal) {
        failure = refusal.status() && !refusal.message().isEmpty() ? refusal.message() : kPrRulesCouldNotSave;
    } catch (const std::exception&) {
        failure = kPrRulesCouldNotSave;
    }
    if (failure && prRulesAlive(self))
        self->replaceRule(*found, failure);
}

void RepositoryPrRulesNotifier::replaceRule(const RepositoryPrSettings& rule, const std::optional<QString>& message)
{
    RepositoryPrRulesState next = state();
    next.errors.remove(rule.repository);
    if (message)
        next.errors.insert(rule.repository, *message);
    QList<RepositoryPrSettings> rules = next.rules.value_or(QList<RepositoryPrSettings>());
    for (RepositoryPrSettings& held : rules) {
        if (held.repository == rule.repository)
            held = rule;
    }
    next.rules = std::move(rules);
    next.failed = false;
    setState(std::move(next));
}

void RepositoryPrRulesNotifier::writeCache()
{
    if (!state().rules)
        return;
    Json list = Json::array();
    for (const RepositoryPrSettings& rule : *state().rules)
        list.push_back(rule.toJson());
    try {
        Preferences::instance().setString(cacheKey(_userId, _teamId), QString::fromStdString(list.dump()));
    } catch (const std::exception&) {
        // The next start reads the backend instead.
    }
}

const FamilyProvider<RepositoryPrRulesNotifier, QString> repositoryPrRulesProvider{
    "repositoryPrRulesProvider",
    [](StateContainer& container, const QString& teamId) {
        auto& userId = container.read(signedInUserIdProvider);
        const std::optional<QString> signedIn = userId.state();
        auto holder = std::make_unique<RepositoryPrRulesNotifier>(teamId, signedIn.value_or(QString()), sessionTokensOf(container));
        // Another account gets a holder of its own.
        QPointer<StateContainer> owner(&container);
        QObject::connect(&userId, &StateNotifierBase::changed, holder.get(), [owner, teamId] {
            if (owner)
                owner->invalidate(repositoryPrRulesProvider(teamId));
        }, Qt::QueuedConnection);
        if (signedIn && !signedIn->isEmpty())
            spawn(holder->hydrate(), "repository pr rules");
        return holder;
    },
    FamilyOptions{.autoDispose = true}};

} // namespace tolvik
