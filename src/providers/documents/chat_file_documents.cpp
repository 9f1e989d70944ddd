#include "providers/documents/chat_file_documents.h"

#include "core/documents/document_file_names.h"
#include "models/chat/media/chat_media_url.h"
#include "models/teams/team.h"
#include "providers/documents/documents_state.h"
#include "providers/documents/open_documents.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_session.h"
#include "providers/teams/workspace_notifier.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/documents/document_service.h"
#include "services/teams/team_service.h"
#include "utils/async/shared_result.h"
#include "utils/async/spawn.h"
#include "utils/files/temp_files.h"
#include "utils/logging/logging.h"

#include <QFile>
#include <QLoggingCategory>
#include <QPointer>
#include <QUrl>

#include <utility>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(lcChatFileDocuments, "tolvik.documents.chat_files")

bool chatFileDocumentsIsRemote(const QString& url)
{
    return url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://"));
}

} // namespace

ChatFileDocumentsNotifier::ChatFileDocumentsNotifier(StateContainer& container, Options options)
    : StateNotifier(QStringList{}), _container(&container), _options(std::move(options))
{
    if (!_options.myTeams) {
        // The window's account's teams, asked when needed (not signed in: a failure).
        QPointer<StateContainer> state(&container);
        _options.myTeams = [state]() -> QCoro::Task<TeamsWithRoles> {
            if (!state)
                throw NotSignedInException();
            TeamService& teams = requireTeamService(*state);
            co_return co_await teams.getMyTeams();
        };
    }
}

ChatFileDocumentsNotifier::~ChatFileDocumentsNotifier() = default;

std::optional<Document> ChatFileDocumentsNotifier::matchingDocument(const QString& fileName) const
{
    if (normalizeFileName(fileName).isEmpty())
        return std::nullopt;
    const AllDocumentsNotifier& list = _container->read(allDocumentsProvider);
    // Another workspace's list names nothing here.
    if (!list.holdsActiveList())
        return std::nullopt;
    for (const Document& document : list.state().allDocuments) {
        const QString name = document.fileName && !document.fileName->isEmpty() ? *document.fileName : document.title;
        if (documentFileNamesMatch(name, fileName))
            return document;
    }
    return std::nullopt;
}

QCoro::Task<ChatFileDocumentsNotifier::Outcome> ChatFileDocumentsNotifier::openInDocuments(ChatFileForDocuments file,
                                                                                          std::function<void()> onSaving)
{
    const QString key = file.messageId.isEmpty() ? file.fileUrl : file.messageId;
    QPointer<ChatFileDocumentsNotifier> self(this);
    if (isSaving(key)) {
        co_await joinSave(key);
        co_return Outcome::joined;
    }
    // The match reads the workspace's documents: wait for them, or a file that
    // is there already would be saved once more.
    AllDocumentsNotifier& documents = _container->read(allDocumentsProvider);
    QPointer<AllDocumentsNotifier> list(&documents);
    co_await documents.loaded();
    if (!self || self->isDisposed() || !list)
        throw ChatFileDocumentsError(QStringLiteral("Documents are not available right now"));
    // Another tap may have started the save while this one waited.
    if (isSaving(key)) {
        co_await joinSave(key);
        co_return Outcome::joined;
    }
    if (!list->holdsActiveList() && list->state().error)
        throw ChatFileDocumentsError(QStringLiteral("Could not read Documents: ") + *list->state().error);
    if (const std::optional<Document> match = matchingDocument(file.fileName)) {
        navigateToDocumentsTab(*match, file.roomId.value_or(QString()));
        co_return Outcome::opened;
    }
    if (onSaving)
        onSaving();
    auto flight = std::make_shared<SharedResult<Document>>();
    _saving[key] = flight;
    setState(state() + QStringList{key});
    try {
        QCoro::Task<Document> save = flight->run([this, file] { return saveToDocumentsAndOpen(file); });
        co_await std::move(save);
    } catch (...) {
        if (self && !self->isDisposed())
            self->endSave(key);
        throw;
    }
    if (self && !self->isDisposed())
        self->endSave(key);
    co_return Outcome::saved;
}

bool ChatFileDocumentsNotifier::isSaving(const QString& key) const
{
    return _saving.find(key) != _saving.end();
}

QCoro::Task<void> ChatFileDocumentsNotifier::joinSave(const QString& key)
{
    const auto running = _saving.find(key);
    if (running == _saving.end())
        co_return;
    const std::shared_ptr<SharedResult<Document>> flight = running->second;
    try {
        // A flight that just landed starts nothing new: this one only ends.
        QCoro::Task<Document> joined = flight->run([]() -> QCoro::Task<Document> {
            throw ChatFileDocumentsError(QStringLiteral("The save already ended"));
        });
        co_await std::move(joined);
    } catch (...) {
        // The tap that started the save reports how it went.
        logCaughtFailure(lcChatFileDocuments(), "wait for a running save", QtDebugMsg);
    }
}

void ChatFileDocumentsNotifier::endSave(const QString& key)
{
    _saving.erase(key);
    QStringList saving = state();
    saving.removeAll(key);
    setState(saving);
}

QCoro::Task<Document> ChatFileDocumentsNotifier::saveToDocumentsAndOpen(ChatFileForDocuments file)
{
    QPointer<ChatFileDocumentsNotifier> self(this);
    StateContainer* container = _container;
    // A bare storage path of a received file reads as its storage address.
    const QString url = chatMediaUrl(file.fileUrl).value_or(file.fileUrl);
    const bool remote = chatFileDocumentsIsRemote(url);
    // Another sender's reference that is not a web address is never read here.
    if (!remote && !file.own)
        throw ChatFileDocumentsError(QStringLiteral("This file is only on the sender's device"));

    std::optional<QString> teamId = container->read(activeWorkspaceTeamIdProvider).state();
    if (!teamId || teamId->isEmpty()) {
        teamId = co_await fetchOwnPersonalTeamId();
        if (!self || self->isDisposed())
            throw ChatFileDocumentsError(QStringLiteral("Documents are not available right now"));
    }
    if (!teamId || teamId->isEmpty())
        throw ChatFileDocumentsError(QStringLiteral("No team_id available (user has no personal team?)"));

    std::optional<Document> created;
    if (remote) {
        ImportedFileRegistration registration;
        registration.fileName = file.fileName;
        registration.fileSize = file.fileSize;
        registration.fileUrl = url;
        registration.mimeType = guessDocumentMimeType(file.fileName);
        registration.teamId = *teamId;
        registration.title = file.fileName;
        registration.sourceRoomId = file.roomId;
        created = co_await container->read(documentServiceProvider).service().registerImportedFile(registration);
    } else {
        const QString path = url.startsWith(QLatin1String("file://")) ? QUrl(url).toLocalFile() : url;
        if (path.isEmpty() || !QFile::exists(path))
            throw ChatFileDocumentsError(QStringLiteral("Local file does not exist: ") + file.fileUrl);
        const QString copy = newTemporaryFile(file.fileName, QStringLiteral("file"));
        if (!QFile::copy(path, copy)) {
            deleteTemporaryFile(copy);
            throw ChatFileDocumentsError(QStringLiteral("Local file does not exist: ") + file.fileUrl);
        }
        DocumentCreationNotifier& creation = container->read(documentCreationStateProvider);
        QPointer<DocumentCreationNotifier> creator(&creation);
        created = co_await creation.createImportedDocument(copy, file.fileName, *teamId);
        deleteTemporaryFile(copy);
        if (!created) {
            const std::optional<QString> reason = creator ? creator->state().error : std::nullopt;
            throw ChatFileDocumentsError(QStringLiteral("Failed to create document: ")
                                         + reason.value_or(QStringLiteral("unknown reason")));
        }
    }
    if (!self || self->isDisposed())
        co_return *created;
    // Listed at once, so a tap before the list's reload lands opens this one.
    AllDocumentsNotifier& documents = container->read(allDocumentsProvider);
    documents.addDocumentOptimistic(*created);
    spawn(documents.refreshDocuments(), "documents.list");
    navigateToDocumentsTab(*created, file.roomId.value_or(QString()));
    co_return *created;
}

QCoro::Task<std::optional<QString>> ChatFileDocumentsNotifier::fetchOwnPersonalTeamId()
{
    const std::optional<QString> userId = _container->read(teamsUserProvider).userId();
    if (!userId || userId->isEmpty())
        co_return std::nullopt;
    const std::optional<PersonalTeamRecord>& remembered = _container->read(cachedPersonalTeamIdProvider).state();
    if (remembered && remembered->userId == *userId && !remembered->teamId.isEmpty())
        co_return remembered->teamId;
    const std::function<QCoro::Task<TeamsWithRoles>()> myTeams = _options.myTeams;
    try {
        const TeamsWithRoles teams = co_await myTeams();
        for (const Team& team : teams.teams) {
            if (team.isPersonalHomeOf(userId))
                co_return team.id;
        }
    } catch (...) {
        logCaughtFailure(lcChatFileDocuments(), "read the personal team");
    }
    co_return std::nullopt;
}

void ChatFileDocumentsNotifier::navigateToDocumentsTab(const Document& document, const QString& roomId)
{
    try {
        OpenDocumentsNotifier::OpenOptions options;
        // The document's back arrow returns to the room its card was in.
        if (!roomId.isEmpty())
            options.returnTo = QStringLiteral("/chats/") + roomId;
        _container->read(openDocumentsProvider).open(document, std::move(options));
        _container->read(navigationProvider).setActiveFeature(QStringLiteral("documents"));
    } catch (...) {
        logCaughtFailure(lcChatFileDocuments(), "open a document from chat");
    }
    if (_showDocumentsRoute)
        _showDocumentsRoute();
}

const Provider<ChatFileDocumentsNotifier> chatFileDocumentsProvider{
    "chatFileDocumentsProvider",
    [](StateContainer& container) { return std::make_unique<ChatFileDocumentsNotifier>(container); }};

} // namespace tolvik
