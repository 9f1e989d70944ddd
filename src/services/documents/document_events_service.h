#pragma once

#include "models/documents/document_events.h"
#include "utils/json/json_fwd.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class AccountSession;
class ActivePresenceService;
class ChatGateway;

// Follows one user's inbox for "documents.changed" and "library.changed" and republishes them as
// typed events on `documentChanged` and `libraryChanged` (the signals outlive every stop). One per
// signed-in account (`of(session)`); the window's realtime document state starts it at sign-in and
// stops it at sign-out, so a reader of the signals need not start it.
class DocumentEventsService : public QObject
{
    Q_OBJECT

public:
    using Remover = std::function<void()>;
    using InboxHandler = std::function<void(const QString& type, const QString& scope, const Json& data)>;
    // Registers a handler on a user's inbox and gives its remover (ChatGateway::listenInbox).
    using InboxListen = std::function<Remover(const QString& userId, InboxHandler handler)>;

    static constexpr const char* kDocumentsChanged = "documents.changed";
    static constexpr const char* kLibraryChanged = "library.changed";

    static DocumentEventsService& of(AccountSession& session);
    explicit DocumentEventsService(InboxListen listenInbox, QObject* parent = nullptr);
    ~DocumentEventsService() override;
    DocumentEventsService(const DocumentEventsService&) = delete;
    DocumentEventsService& operator=(const DocumentEventsService&) = delete;

    // Follows `userId`'s inbox; the same user again changes nothing, another replaces the listener.
    void start(const QString& userId);
    void stop();
    std::optional<QString> followedUserId() const { return _userId; }

    // The inbox handler: typed events for the two kinds, anything else ignored.
    void route(const QString& type, const Json& data);

Q_SIGNALS:
    void documentChanged(const tolvik::DocumentChangedEvent& event);
    void libraryChanged(const tolvik::LibraryChangedEvent& event);

private:
    InboxListen _listenInbox;
    Remover _removeInbox;
    std::optional<QString> _userId;
};

// `documentChanged` as an event source for a GatewayCatchUp: subscribes a sink, gives the unsubscriber.
std::function<std::function<void()>(std::function<void(DocumentChangedEvent)>)>
documentChangesOf(DocumentEventsService& events);
// `libraryChanged` the same way.
std::function<std::function<void()>(std::function<void(LibraryChangedEvent)>)>
libraryChangesOf(DocumentEventsService& events);

// Who else views a document: listens on "doc:<id>:viewers", calls `onViewers` with every "doc.viewers"
// list (never `selfId`), and marks the user's presence as viewing it. The returned function leaves
// once (later calls do nothing); the gateway and presence must outlive it or be left first.
using DocumentViewersSink = std::function<void(const QList<DocumentViewer>& viewers)>;
[[nodiscard]] std::function<void()> joinDocumentViewers(ChatGateway& gateway, ActivePresenceService& presence,
                                                        const QString& documentId, const QString& selfId,
                                                        DocumentViewersSink onViewers);
QString documentViewersTopic(const QString& documentId);

} // namespace tolvik
