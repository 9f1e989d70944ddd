#include "widgets/rail/workspace_switcher_source.h"

#include "core/theme/brightness.h"

#include <QUrl>

namespace tolvik {

FixtureWorkspaceSwitcherSource::FixtureWorkspaceSwitcherSource(SwitcherSnapshot snapshot, QObject* parent)
    : WorkspaceSwitcherSource(parent), _snapshot(std::move(snapshot))
{
}

void FixtureWorkspaceSwitcherSource::setSnapshot(SwitcherSnapshot snapshot)
{
    if (snapshot == _snapshot)
        return;
    _snapshot = std::move(snapshot);
    Q_EMIT changed();
}

void FixtureWorkspaceSwitcherSource::switchWorkspace(const QString& id)
{
    switches << id;
    SwitcherSnapshot next = _snapshot;
    next.activeId = id;
    setSnapshot(std::move(next));
}

void FixtureWorkspaceSwitcherSource::onWorkspaceChanged()
{
    ++workspaceChangedCalls;
    if (throwOnWorkspaceChanged)
        throw std::runtime_error("workspace change failed");
}

void FixtureWorkspaceSwitcherSource::createWorkspace(std::function<void(std::optional<QString>)> done)
{
    done(createdId);
}

namespace {
QString switcherPersonalName(const SwitcherSnapshot& s)
{
    if (s.personalTeamId) {
        for (const SwitcherTeam& team : s.teams) {
            if (team.id == *s.personalTeamId)
                return team.name;
        }
    }
    return QStringLiteral("My Space");
}
} // namespace

QString unreadPillText(int count)
{
    if (count <= 0)
        return {};
    return count > 99 ? QStringLiteral("99+") : QString::number(count);
}

std::vector<SwitcherEntry> switcherEntries(const SwitcherSnapshot& s)
{
    std::vector<SwitcherEntry> entries;
    SwitcherEntry personal;
    personal.kind = SwitcherEntryKind::personal;
    personal.value = QStringLiteral("personal");
    personal.name = switcherPersonalName(s);
    personal.active = s.activeId == QLatin1String("personal");
    if (!personal.active)
        personal.unreadText = unreadPillText(s.unread.value(QStringLiteral("personal")));
    entries.push_back(personal);

    std::vector<SwitcherEntry> others;
    for (const SwitcherTeam& team : s.teams) {
        if (s.personalTeamId && team.id == *s.personalTeamId)
            continue;
        SwitcherEntry entry;
        entry.kind = SwitcherEntryKind::team;
        entry.value = team.id;
        entry.name = team.name;
        entry.active = team.id == s.activeId;
        entry.avatarUrl = team.avatarUrl;
        if (!team.serverUrl.isEmpty()) {
            entry.serverStatus = team.serverStatus;
            entry.subtitle = team.aiCharacterName;
        }
        if (!entry.active)
            entry.unreadText = unreadPillText(s.unread.value(team.id));
        others.push_back(entry);
    }
    if (!others.empty()) {
        entries.push_back(SwitcherEntry{});
        entries.insert(entries.end(), others.begin(), others.end());
    }
    entries.push_back(SwitcherEntry{});
    SwitcherEntry create;
    create.kind = SwitcherEntryKind::create;
    create.value = QString::fromLatin1(kCreateWorkspaceValue);
    create.name = QStringLiteral("Create workspace");
    entries.push_back(create);
    return entries;
}

QString switcherActiveName(const SwitcherSnapshot& s)
{
    for (const SwitcherTeam& team : s.teams) {
        if (team.id == s.activeId)
            return team.name;
    }
    return switcherPersonalName(s);
}

QColor serverStatusColor(const QString& status, Brightness brightness)
{
    const bool dark = brightness == Brightness::Dark;
    if (status == QLatin1String("online"))
        return dark ? QColor(0x30, 0xD1, 0x58) : QColor(0x34, 0xC7, 0x59);
    if (status == QLatin1String("configured") || status == QLatin1String("suspended"))
        return dark ? QColor(0xFF, 0x9F, 0x0A) : QColor(0xFF, 0x95, 0x00);
    if (status == QLatin1String("offline") || status == QLatin1String("error"))
        return dark ? QColor(0xFF, 0x45, 0x3A) : QColor(0xFF, 0x3B, 0x30);
    return dark ? QColor(0x98, 0x98, 0x9D) : QColor(0x8E, 0x8E, 0x93);
}

bool isLoadableAvatarUrl(const QString& url)
{
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return false;
    const QString scheme = parsed.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QString workspaceInitial(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("T");
    return trimmed.left(trimmed.at(0).isHighSurrogate() ? 2 : 1).toUpper();
}

} // namespace tolvik
