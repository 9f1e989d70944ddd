#include "providers/teams/workspace_settings_calls.h"

#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_session.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/documents/document_service.h"
#include "services/teams/team_service.h"

#include <QPointer>

#include <memory>

namespace tolvik {

namespace {

TeamService& workspaceSettingsTeams(const QPointer<StateContainer>& state)
{
    if (!state)
        throw NotSignedInException();
    return requireTeamService(*state);
}

// The given client, else the window's account's own, taken at each call.
DocumentService& workspaceSettingsDocuments(const QPointer<StateContainer>& state, DocumentService* documents)
{
    if (!state)
        throw NotSignedInException();
    return documents ? *documents : DocumentService::of(requireSession(*state));
}

} // namespace

WorkspaceSettingsCalls WorkspaceSettingsCalls::forWindow(StateContainer& state, DocumentService* documents)
{
    QPointer<StateContainer> guard(&state);
    DocumentService* docs = documents;
    WorkspaceSettingsCalls calls;
    calls.renameTeam = [guard](QString teamId, QString name) -> QCoro::Task<bool> {
        co_return co_await workspaceSettingsTeams(guard).updateTeamName(std::move(teamId), std::move(name));
    };
    calls.setShareHistoryWithNewMembers = [guard](QString teamId, bool enabled) -> QCoro::Task<bool> {
        co_return co_await workspaceSettingsTeams(guard).setShareHistoryWithNewMembers(std::move(teamId), enabled);
    };
    calls.readDocument = [guard, docs](QString documentId) -> QCoro::Task<std::optional<Document>> {
        co_return co_await workspaceSettingsDocuments(guard, docs).getDocument(std::move(documentId));
    };
    calls.createMission = [guard, docs](QString teamId, QString title, QString content) -> QCoro::Task<bool> {
        DocumentCreateOptions options;
        const Document created = co_await workspaceSettingsDocuments(guard, docs)
                                     .createDocument(std::move(content), teamId, std::move(title), std::move(options));
        // Taken again: the account may have signed out while the document was made.
        co_return co_await workspaceSettingsTeams(guard).setTeamMissionDoc(std::move(teamId), created.id);
    };
    calls.watchProvisioning = [guard](std::function<void(const QString&)> listener) -> std::function<void()> {
        TeamService* teams = &workspaceSettingsTeams(guard);
        teams->setProvisionProgress(std::move(listener));
        // Only the client it was given to, while the window's account still has it.
        return [guard, teams] {
            try {
                if (guard && &requireTeamService(*guard) == teams)
                    teams->setProvisionProgress({});
            } catch (const NotSignedInException&) {
                // Signed out: that client has gone with its session.
            }
        };
    };
    return calls;
}

} // namespace tolvik
