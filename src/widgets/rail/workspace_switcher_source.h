#pragma once

#include <QColor>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace tolvik {

enum class Brightness;

// What the switcher shows of one workspace.
struct SwitcherTeam
{
    QString id;
    QString name;
    QString avatarUrl;
    QString serverUrl;
    QString serverStatus;
    QString aiCharacterName;
    bool operator==(const SwitcherTeam&) const = default;
};

struct SwitcherSnapshot
{
    QString activeId = QStringLiteral("personal"); // "personal" or a team id
    std::vector<SwitcherTeam> teams;               // empty while loading
    QHash<QString, int> unread;                    // by "personal" or team id
    std::optional<QString> personalTeamId;
    bool operator==(const SwitcherSnapshot&) const = default;
};

// What the switcher needs of the workspaces feature; the teams feature
// supplies the real one, screens and tests a fixture.
class WorkspaceSwitcherSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    virtual SwitcherSnapshot snapshot() const = 0;
    // Takes effect at once; not awaited.
    virtual void switchWorkspace(const QString& id) = 0;
    // Runs after every choice, also of the active entry; may throw.
    virtual void onWorkspaceChanged() = 0;
    // Shows the creation dialog; `done` gets the new workspace's id, or none.
    virtual void createWorkspace(std::function<void(std::optional<QString>)> done) = 0;

Q_SIGNALS:
    void changed();
};

// A source over a fixed snapshot that records what it is asked.
class FixtureWorkspaceSwitcherSource final : public WorkspaceSwitcherSource
{
public:
    explicit FixtureWorkspaceSwitcherSource(SwitcherSnapshot snapshot = {}, QObject* parent = nullptr);

    SwitcherSnapshot snapshot() const override { return _snapshot; }
    void setSnapshot(SwitcherSnapshot snapshot);
    void switchWorkspace(const QString& id) override;
    void onWorkspaceChanged() override;
    void createWorkspace(std::function<void(std::optional<QString>)> done) override;

    QStringList switches;
    int workspaceChangedCalls = 0;
    bool throwOnWorkspaceChanged = false;
    std::optional<QString> createdId; // what the creation dialog answers

private:
    SwitcherSnapshot _snapshot;
};

enum class SwitcherEntryKind { personal, divider, team, create };

// One row of the switcher's menu.
struct SwitcherEntry
{
    SwitcherEntryKind kind = SwitcherEntryKind::divider;
    QString value; // "personal", a team id, or "__create_workspace"
    QString name;
    QString subtitle; // the assistant's name of a workspace with a server
    bool active = false;
    QString unreadText; // empty: no pill
    std::optional<QString> serverStatus; // a dot only with a server
    QString avatarUrl;
    bool operator==(const SwitcherEntry&) const = default;
};

inline constexpr const char* kCreateWorkspaceValue = "__create_workspace";

// "My Space" first (or the personal team's name), a divider and the other
// workspaces when there are any, a divider, "Create workspace" last.
std::vector<SwitcherEntry> switcherEntries(const SwitcherSnapshot& snapshot);
// The active workspace's name, else the personal name.
QString switcherActiveName(const SwitcherSnapshot& snapshot);
QString unreadPillText(int count);
// "online" green; "configured", "suspended" orange; "offline", "error" red; else grey.
QColor serverStatusColor(const QString& status, Brightness brightness);
// Only http and https addresses are loaded; anything else shows the initial tile.
bool isLoadableAvatarUrl(const QString& url);
// The initial tile's letter: the name's first character upper-cased, "T" for an empty name.
QString workspaceInitial(const QString& name);

} // namespace tolvik
