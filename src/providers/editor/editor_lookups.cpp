#include "providers/editor/editor_lookups.h"

#include "providers/auth/auth_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/teams/team_providers.h"
#include "providers/teams/teams_session.h"
#include "providers/teams/workspace_notifier.h"

#include "utils/json/json.h"

#include "utils/async/next_emission.h"

#include <QPointer>

#include <stdexcept>

namespace tolvik {
namespace {

// The account's id as sign-in has it, else as the teams feature follows it.
std::optional<QString> editorLookupsSignedInUser(StateContainer& state)
{
    const AppAuthState& auth = state.read(authProvider).state();
    if (auth.user && !auth.user->id.isEmpty())
        return auth.user->id;
    return state.read(teamsUserProvider).userId();
}

} // namespace

EditorHostHolder::EditorHostHolder(std::shared_ptr<EditorHostService> service)
    : StateNotifier(0), _service(std::move(service))
{
}

const Provider<EditorHostHolder> editorHostProvider{"editorHostProvider", [](StateContainer& container) {
    // Read so the holder is made again for the next account, and speaks as it.
    return std::make_unique<EditorHostHolder>(std::make_shared<EditorHostService>(sessionTokensOf(container)));
}};

QCoro::Task<QString> uploadEditorDocumentImage(StateContainer& state, QString documentId, QString fileName,
                                               QString mimeType, QByteArray bytes)
{
    // A copy of the host: the upload keeps it while the account may change meanwhile.
    const std::shared_ptr<EditorHostService> host = state.read(editorHostProvider).service();
    if (!host)
        throw EditorUploadError(QStringLiteral("Nobody is signed in"));
    auto uploading = host->uploadDocumentImage(std::move(bytes), std::move(documentId), std::move(mimeType),
                                               std::move(fileName));
    co_return co_await std::move(uploading);
}

Json EditorPerson::toJson() const
{
    return Json{{"id", id.toStdString()},
                {"name", name.toStdString()},
                {"avatarUrl", avatarUrl ? Json(avatarUrl->toStdString()) : Json()}};
}

QCoro::Task<QList<EditorPerson>> listEditorPeople(StateContainer& state, std::optional<QString> teamId)
{
    QPointer<StateContainer> container(&state);
    const std::optional<QString> team =
        teamId && !teamId->isEmpty() ? teamId : state.read(activeWorkspaceTeamIdProvider).state();
    if (!team || team->isEmpty())
        co_return QList<EditorPerson>{};
    TeamMembersNotifier* members = &state.read(teamMembersProvider(*team));
    QPointer<StateNotifierBase> guard(members);
    while (guard && members->state().isLoading) {
        co_await nextEmission(members, &StateNotifierBase::changed);
    }
    if (!guard || !container)
        co_return QList<EditorPerson>{};
    const TeamLoadState<QList<TeamMember>>& loaded = members->state();
    if (!loaded.value && loaded.error)
        throw std::runtime_error(loaded.error->toStdString());
    const std::optional<QString> me = editorLookupsSignedInUser(*container);
    QList<EditorPerson> people;
    for (const TeamMember& member : loaded.value.value_or(QList<TeamMember>{})) {
        const QString name = member.displayName.value_or(QString()).trimmed();
        if (name.isEmpty() || (me && member.userId == *me))
            continue;
        people.append({member.userId, name, member.avatarUrl});
    }
    co_return people;
}

} // namespace tolvik
