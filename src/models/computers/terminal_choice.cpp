#include "models/computers/terminal_choice.h"

#include "models/connectors/github_installations.h"
#include "utils/format/chat_time_format.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>

namespace tolvik {

namespace {

bool terminalChoiceTrue(const Json& entry, const char* key)
{
    const Json* value = JsonRead::field(entry, key);
    return value && value->is_boolean() && value->get<bool>();
}

std::optional<QString> terminalChoiceId(const Json& entry)
{
    return JsonRead::text(entry, "id");
}

const Json* terminalChoiceEntry(const std::vector<Json>& entries, const QString& id)
{
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&id](const Json& entry) { return terminalChoiceId(entry) == id; });
    return found == entries.end() ? nullptr : &*found;
}

bool terminalChoiceInteractive(const Json& entry)
{
    const Json* capabilities = JsonRead::field(entry, "capabilities");
    if (!capabilities || !capabilities->is_object())
        return false;
    const Json* terminal = JsonRead::field(*capabilities, "terminal");
    return terminal && terminal->is_object() && terminalChoiceTrue(*terminal, "interactive");
}

} // namespace

std::vector<Json> ownComputers(const std::vector<Json>& computers)
{
    std::vector<Json> own;
    for (const Json& entry : computers) {
        if (JsonRead::text(entry, "kind") == QLatin1String("personal")
            && JsonRead::text(entry, "location") != QLatin1String("cloud") && terminalChoiceTrue(entry, "can_use"))
            own.push_back(entry);
    }
    return own;
}

std::vector<Json> terminalReadyComputers(const std::vector<Json>& computers)
{
    std::vector<Json> ready;
    for (const Json& entry : computers) {
        if (terminalChoiceTrue(entry, "can_use") && JsonRead::text(entry, "state") == QLatin1String("online")
            && terminalChoiceInteractive(entry))
            ready.push_back(entry);
    }
    return ready;
}

bool startableComputer(const Json& entry, const std::vector<Json>& ready)
{
    const std::optional<QString> id = terminalChoiceId(entry);
    return terminalChoiceTrue(entry, "shell_enabled") && id && terminalChoiceEntry(ready, *id);
}

QString terminalRunOn(const std::vector<Json>& own, const std::optional<QString>& runOn,
                      const std::vector<Json>& ready, const std::optional<Json>& savedDefault)
{
    const QString room = QString::fromLatin1(kTerminalRunOnRoom);
    if (runOn == room)
        return room;
    if (runOn) {
        const Json* entry = terminalChoiceEntry(own, *runOn);
        // A computer asked for that cannot start one now gives the room, not the default.
        return entry && startableComputer(*entry, ready) ? *runOn : room;
    }
    if (savedDefault) {
        if (const std::optional<QString> id = JsonRead::text(*savedDefault, "computerId")) {
            if (const Json* entry = terminalChoiceEntry(own, *id); entry && startableComputer(*entry, ready))
                return *id;
        }
    }
    return room;
}

std::optional<TerminalChoice> usableTerminalDefault(const std::optional<Json>& savedDefault,
                                                    const std::vector<Json>& ready)
{
    if (!savedDefault || !savedDefault->is_object())
        return std::nullopt;
    const std::optional<QString> computerId = JsonRead::text(*savedDefault, "computerId");
    const Json* entry = computerId ? terminalChoiceEntry(ready, *computerId) : nullptr;
    if (!entry || !terminalChoiceTrue(*entry, "shell_enabled"))
        return std::nullopt;
    const Json* resource = JsonRead::field(*savedDefault, "resourceId");
    std::optional<QString> resourceId;
    if (resource && !resource->is_null()) {
        resourceId = JsonRead::text(*savedDefault, "resourceId");
        const QList<TerminalRepository> repositories = repositoriesOn(*entry);
        const bool kept = std::any_of(repositories.begin(), repositories.end(),
                                      [&resourceId](const TerminalRepository& repo) { return repo.id == resourceId; });
        if (!kept)
            return std::nullopt;
    }
    TerminalChoice choice;
    choice.computerId = computerId;
    choice.resourceId = resourceId;
    return choice;
}

QList<TerminalRepository> repositoriesOn(const Json& entry)
{
    QList<TerminalRepository> repositories;
    const Json* resources = JsonRead::field(entry, "resources");
    if (!resources || !resources->is_array())
        return repositories;
    for (const Json& resource : *resources) {
        if (!resource.is_object() || JsonRead::text(resource, "kind") != QLatin1String("repository"))
            continue;
        const std::optional<QString> id = JsonRead::text(resource, "id");
        if (!id)
            continue;
        repositories.append({*id, JsonRead::text(resource, "display_name").value_or(QStringLiteral("Repository"))});
    }
    return repositories;
}

bool asksWhereToWork(const Json& entry, bool repositoryFeature)
{
    return !repositoriesOn(entry).isEmpty() || repositoryFeature;
}

std::optional<bool> githubConnected(const GitHubInstallations& installations)
{
    if (!installations.configured)
        return std::nullopt;
    return std::any_of(installations.installations.begin(), installations.installations.end(),
                       [](const GitHubInstallation& installation) { return !installation.suspended; });
}

Json terminalDefaultValue(const TerminalChoice& choice)
{
    return Json{{"computerId", choice.computerId.value_or(QString()).toStdString()},
                {"program", choice.program.toStdString()},
                {"resourceId", choice.resourceId ? Json(choice.resourceId->toStdString()) : Json()}};
}

QList<WorkInRow> workInRows(const Json& computer, const WorkInGitHub& github)
{
    const std::optional<QString> computerId = terminalChoiceId(computer);
    const QList<TerminalRepository> repositories = repositoriesOn(computer);
    QList<WorkInRow> rows;
    const auto choiceOf = [&computerId](bool chooseRepository, std::optional<QString> resourceId) {
        TerminalChoice choice;
        choice.chooseRepository = chooseRepository;
        choice.computerId = computerId;
        choice.resourceId = std::move(resourceId);
        return choice;
    };
    if (repositories.isEmpty()) {
        if (github.connected == false)
            rows.append({WorkInRow::Kind::connectGitHub, QStringLiteral("Connect GitHub to use this workspace's repository"),
                         std::nullopt});
        else if (!github.noApp)
            rows.append({WorkInRow::Kind::workspaceRepository, QStringLiteral("This workspace's repository"),
                         choiceOf(true, std::nullopt)});
    }
    rows.append({WorkInRow::Kind::ownFolder, QStringLiteral("A folder of its own"), choiceOf(false, std::nullopt)});
    for (const TerminalRepository& repository : repositories)
        rows.append({WorkInRow::Kind::repository, repository.name, choiceOf(false, repository.id)});
    return rows;
}

QString capacityExplanation(qint64 heldByOthers)
{
    QString text = QStringLiteral("Close one of your terminals to start the new one.");
    if (heldByOthers >= 1)
        text += QStringLiteral(" %1 more %2 in use by others.")
                    .arg(heldByOthers)
                    .arg(heldByOthers == 1 ? QStringLiteral("is") : QStringLiteral("are"));
    return text;
}

std::optional<QString> capacityHolderStarted(const std::optional<QString>& startedAt)
{
    const std::optional<Instant> at = startedAt ? parseIsoLenient(*startedAt) : std::nullopt;
    if (!at)
        return std::nullopt;
    const QDateTime local = toLocalDateTime(*at);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    return QStringLiteral("Started ") + english.toString(local.date(), QStringLiteral("MMM d")) + QLatin1Char(' ')
           + messageTimeOfDay(*at);
}

QList<RunOnOption> runOnOptions(const std::vector<Json>& own, const std::vector<Json>& ready)
{
    QList<RunOnOption> options{{QString::fromLatin1(kTerminalRunOnRoom), QStringLiteral("This thread's computer"), std::nullopt}};
    for (const Json& entry : own) {
        RunOnOption option;
        option.id = terminalChoiceId(entry).value_or(QString());
        option.name = JsonRead::text(entry, "display_name").value_or(QStringLiteral("Computer"));
        if (!startableComputer(entry, ready)) {
            if (JsonRead::text(entry, "state") != QLatin1String("online"))
                option.why = QStringLiteral("Offline");
            else if (!terminalChoiceTrue(entry, "shell_enabled"))
                option.why = QStringLiteral("Shell access is off. Turn it on in Settings › Your computers.");
            else
                option.why = QStringLiteral("Cannot open a terminal");
        }
        options.append(option);
    }
    return options;
}

} // namespace tolvik
