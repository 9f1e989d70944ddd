#pragma once

#include "models/documents/document.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class DocumentService;
class StateContainer;

// What the workspace settings pages ask of the window's account's team and documents clients.
// Each throws what its client threw; NotSignedInException signed out or once the window is gone.
struct WorkspaceSettingsCalls
{
    // Whether the backend took the new name.
    std::function<QCoro::Task<bool>(QString teamId, QString name)> renameTeam;
    // Whether the backend took the setting.
    std::function<QCoro::Task<bool>(QString teamId, bool enabled)> setShareHistoryWithNewMembers;
    // None when there is no such document.
    std::function<QCoro::Task<std::optional<Document>>(QString documentId)> readDocument;
    // Creates the mission document and makes it the team's; whether the team took it.
    std::function<QCoro::Task<bool>(QString teamId, QString title, QString content)> createMission;
    // Hears the server provisioning's progress lines until the returned stop runs.
    std::function<std::function<void()>(std::function<void(const QString&)> listener)> watchProvisioning;

    // The team client of the time of each call; the documents client given, else one of their own.
    static WorkspaceSettingsCalls forWindow(StateContainer& state, DocumentService* documents = nullptr);
};

} // namespace tolvik
