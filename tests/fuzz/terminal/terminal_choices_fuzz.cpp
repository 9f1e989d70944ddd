// Where a task terminal starts, from the computer entries the backend sends and the synced
// "terminals.default": nothing throws; the run-on answer is the room or a startable own computer;
// a usable default names a ready computer; the "Work in" rows always offer a folder of its own once
// and never both the workspace's repository and the GitHub connection.
#include "support/fuzz_support.h"

#include "models/common/record_json.h"
#include "models/computers/terminal_choice.h"
#include "models/connectors/github_installations.h"
#include "utils/json/json_read.h"

#include <algorithm>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

namespace {

bool terminalChoicesFuzzHas(const std::vector<tolvik::Json>& entries, const QString& id)
{
    return std::any_of(entries.begin(), entries.end(),
                       [&id](const tolvik::Json& entry) { return tolvik::JsonRead::text(entry, "id") == id; });
}

void terminalChoicesFuzzOne(const tolvik::Json& value)
{
    using namespace tolvik;
    std::vector<Json> computers;
    if (const Json* list = JsonRead::field(value, "computers"); list && list->is_array())
        computers.assign(list->begin(), list->end());
    else if (value.is_array())
        computers.assign(value.begin(), value.end());
    const std::vector<Json> own = ownComputers(computers);
    const std::vector<Json> ready = terminalReadyComputers(computers);
    const std::optional<QString> runOn = JsonRead::text(value, "runOn");
    std::optional<Json> saved;
    if (const Json* stored = JsonRead::field(value, "default"))
        saved = *stored;

    const QString target = terminalRunOn(own, runOn, ready, saved);
    if (target != QLatin1String(kTerminalRunOnRoom)) {
        const auto entry = std::find_if(own.begin(), own.end(),
                                        [&target](const Json& e) { return JsonRead::text(e, "id") == target; });
        if (entry == own.end() || !startableComputer(*entry, ready))
            fuzz::fail("a run-on answer that is no startable own computer", target);
    }
    if (const std::optional<TerminalChoice> choice = usableTerminalDefault(saved, ready)) {
        if (!choice->computerId || !terminalChoicesFuzzHas(ready, *choice->computerId))
            fuzz::fail("a usable default on a computer that is not ready", choice->computerId.value_or(QString()));
        if (choice->chooseRepository)
            fuzz::fail("a default that asks for the workspace's repository", QString());
    }
    if (runOnOptions(own, ready).size() != qsizetype(own.size()) + 1)
        fuzz::fail("run-on options other than the room and each own computer", QString());

    GitHubInstallations installations;
    if (const Json* github = JsonRead::field(value, "github"))
        installations = GitHubInstallations::fromJson(*github);
    const std::optional<bool> connected = githubConnected(installations);
    for (const Json& entry : computers) {
        const QList<TerminalRepository> repositories = repositoriesOn(entry);
        const QList<WorkInRow> rows = workInRows(entry, WorkInGitHub{connected, !connected.has_value()});
        const auto count = [&rows](WorkInRow::Kind kind) {
            return std::count_if(rows.begin(), rows.end(), [kind](const WorkInRow& row) { return row.kind == kind; });
        };
        if (count(WorkInRow::Kind::ownFolder) != 1)
            fuzz::fail("the Work in rows without exactly one folder of its own", QString());
        if (count(WorkInRow::Kind::connectGitHub) + count(WorkInRow::Kind::workspaceRepository) > 1)
            fuzz::fail("both the workspace's repository and the GitHub connection", QString());
        if (count(WorkInRow::Kind::repository) != repositories.size())
            fuzz::fail("a repository row per repository", QString());
        if (!repositories.isEmpty() && count(WorkInRow::Kind::ownFolder) + count(WorkInRow::Kind::repository) != rows.size())
            fuzz::fail("workspace rows beside registered repositories", QString());
    }
    (void)capacityHolderStarted(JsonRead::text(value, "started_at"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<tolvik::Json> json = tolvik::fuzz::json(data, size);
    if (!json)
        return 0;
    try {
        terminalChoicesFuzzOne(*json);
    } catch (const tolvik::RecordFormatError&) {
        return 0; // an installations answer of the wrong type is refused as the service refuses it
    }
    return 0;
}
