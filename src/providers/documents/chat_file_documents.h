#pragma once

#include "models/documents/document.h"
#include "models/teams/my_teams.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tolvik {

template<typename T>
class SharedResult;
class StateContainer;

// The file of a chat message that the viewer wants to see in Documents.
struct ChatFileForDocuments
{
    QString messageId;
    std::optional<QString> roomId;
    QString fileUrl;
    // "File" when the message names none.
    QString fileName;
    std::optional<qint64> fileSize;
    // The viewer sent the message: only then may its device path be read.
    bool own = false;
};

// Why a chat file could not be saved or opened; the text is shown after
// "Failed to open: ".
class ChatFileDocumentsError : public std::runtime_error
{
public:
    explicit ChatFileDocumentsError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// Opens chat files in the window's Documents, saving them there first when no
// document of the same name exists. One save per message at a time: a tap
// while the message's file is being saved waits for that save. The state
// lists the messages whose files are being saved. Lives with the window, so a
// save goes on when the bubble that started it is gone.
class ChatFileDocumentsNotifier final : public StateNotifier<QStringList>
{
public:
    struct Options
    {
        // The signed-in user's teams from the backend; none: the window's account's TeamService.
        std::function<QCoro::Task<TeamsWithRoles>()> myTeams;
    };

    enum class Outcome {
        opened, // a document of that name was there already
        saved,  // saved first, then opened
        joined  // a save of the message was already running; it opens the document
    };

    explicit ChatFileDocumentsNotifier(StateContainer& container, Options options = {});
    ~ChatFileDocumentsNotifier() override;

    // The first document of the workspace's list that names the file.
    std::optional<Document> matchingDocument(const QString& fileName) const;

    // Finds or saves the file's document and opens it. `onSaving` runs when a
    // save starts. Throws ChatFileDocumentsError or what the services throw.
    [[nodiscard]] QCoro::Task<Outcome> openInDocuments(ChatFileForDocuments file, std::function<void()> onSaving = {});
    // Creates the imported document (by address for a remote file, by upload
    // for the viewer's own device file) and opens it.
    [[nodiscard]] QCoro::Task<Document> saveToDocumentsAndOpen(ChatFileForDocuments file);
    // The signed-in user's personal team: remembered on this device, else from
    // the backend (not remembered); none on any failure.
    [[nodiscard]] QCoro::Task<std::optional<QString>> fetchOwnPersonalTeamId();
    // Opens the document in the panes and brings Documents to the front.
    void navigateToDocumentsTab(const Document& document, const QString& roomId);
    // The window's jump to the documents route (closing pages above the shell).
    void setShowDocumentsRoute(std::function<void()> show) { _showDocumentsRoute = std::move(show); }

private:
    bool isSaving(const QString& key) const;
    // Waits for the running save of `key`; its own tap reports how it went.
    [[nodiscard]] QCoro::Task<void> joinSave(const QString& key);
    void endSave(const QString& key);

    StateContainer* _container;
    Options _options;
    std::function<void()> _showDocumentsRoute;
    std::map<QString, std::shared_ptr<SharedResult<Document>>> _saving;
};

extern const Provider<ChatFileDocumentsNotifier> chatFileDocumentsProvider;

} // namespace tolvik
