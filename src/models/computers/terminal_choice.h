#pragma once

#include "utils/json/json_fwd.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace tolvik {

struct GitHubInstallations;
struct TerminalCapacityRefusal;

// Where a new task terminal works. No computer: the room's cloud computer; chooseRepository: the
// workspace's repository, picked by the backend; a resource: one repository registered on the
// computer; neither: a folder of its own.
struct TerminalChoice
{
    bool chooseRepository = false;
    std::optional<QString> computerId;
    QString program = QStringLiteral("shell");
    std::optional<QString> resourceId;
    bool operator==(const TerminalChoice&) const = default;
};

struct TerminalRepository
{
    QString id;
    QString name;
    bool operator==(const TerminalRepository&) const = default;
};

inline constexpr char kTerminalRunOnRoom[] = "room";

// The user's own machines: personal, not in the cloud, usable; in list order.
std::vector<Json> ownComputers(const std::vector<Json>& computers);
// Usable, online and able to give a terminal a prompt; in list order.
std::vector<Json> terminalReadyComputers(const std::vector<Json>& computers);
// Shells are enabled on it and it is among the ready ones.
bool startableComputer(const Json& entry, const std::vector<Json>& ready);
// The explicit choice, else the saved default, else the room ("room" or a computer id). An
// explicit computer that cannot start one now gives the room, never the default.
QString terminalRunOn(const std::vector<Json>& own, const std::optional<QString>& runOn,
                      const std::vector<Json>& ready, const std::optional<Json>& savedDefault);
// The choice the saved "terminals.default" stands for, when it can be used now.
std::optional<TerminalChoice> usableTerminalDefault(const std::optional<Json>& savedDefault,
                                                    const std::vector<Json>& ready);
// The registered repositories of a computer entry, named by "display_name" or "Repository".
QList<TerminalRepository> repositoriesOn(const Json& entry);
// A computer with repositories always asks; one without asks when the repository feature is on.
bool asksWhereToWork(const Json& entry, bool repositoryFeature);
// None when no GitHub app is configured; else whether an installation is not suspended.
std::optional<bool> githubConnected(const GitHubInstallations& installations);
// The "terminals.default" value a choice on an own computer is saved as.
Json terminalDefaultValue(const TerminalChoice& choice);

// One row of the "Work in" panel.
struct WorkInRow
{
    enum class Kind { connectGitHub, workspaceRepository, ownFolder, repository };
    Kind kind;
    QString label;
    std::optional<TerminalChoice> choice; // none for connectGitHub
    bool operator==(const WorkInRow&) const = default;
};
// GitHub as known to the panel: none while not known.
struct WorkInGitHub
{
    std::optional<bool> connected;
    bool noApp = false; // the task's team has no GitHub app set up at all
};
QList<WorkInRow> workInRows(const Json& computer, const WorkInGitHub& github);

// "Close one of your terminals to start the new one." and who else holds the computer.
QString capacityExplanation(qint64 heldByOthers);
// "Started Jan 5 3:04 PM" in local time; none for a time that does not parse.
std::optional<QString> capacityHolderStarted(const std::optional<QString>& startedAt);

// One option of the "Run on" picker.
struct RunOnOption
{
    QString id;
    QString name;
    std::optional<QString> why; // set for a disabled option
    bool operator==(const RunOnOption&) const = default;
};
// "This thread's computer", then each own computer, disabled with the reason it cannot start one.
QList<RunOnOption> runOnOptions(const std::vector<Json>& own, const std::vector<Json>& ready);

} // namespace tolvik
