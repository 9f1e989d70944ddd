#include "services/documents/document_events_service.h"

#include "services/gateway/chat_gateway.h"
#include "services/presence/active_presence_service.h"
#include "utils/json/json.h"

#include <QPointer>

#include <memory>
#include <utility>

namespace tolvik {

DocumentEventsService::DocumentEventsService(InboxListen listenInbox, QObject* parent)
    : QObject(parent)
    , _listenInbox(std::move(listenInbox))
{
    qRegisterMetaType<DocumentChangedEvent>();
    qRegisterMetaType<LibraryChangedEvent>();
}

DocumentEventsService::~DocumentEventsService()
{
    stop();
}

void DocumentEventsService::start(const QString& userId)
{
    if (_userId && *_userId == userId)
        return;
    stop();
    _userId = userId;
    if (!_listenInbox)
        return;
    QPointer<DocumentEventsService> self(this);
    _removeInbox = _listenInbox(userId, [self](const QString& type, const QString&, const Json& data) {
        if (self)
            self->route(type, data);
    });
}

void DocumentEventsService::stop()
{
    if (auto remove = std::exchange(_removeInbox, nullptr))
        remove();
    _userId.reset();
}

void DocumentEventsService::route(const QString& type, const Json& data)
{
    if (type == QLatin1String(kLibraryChanged)) {
        Q_EMIT libraryChanged(LibraryChangedEvent::fromData(data));
        return;
    }
    if (type != QLatin1String(kDocumentsChanged))
        return;
    if (std::optional<DocumentChangedEvent> event = DocumentChangedEvent::fromData(data))
        Q_EMIT documentChanged(*event);
}

std::function<std::function<void()>(std::function<void(DocumentChangedEvent)>)>
documentChangesOf(DocumentEventsService& events)
{
    QPointer<DocumentEventsService> source(&events);
    return [source](std::function<void(DocumentChangedEvent)> sink) -> std::function<void()> {
        if (!source)
            return [] {};
        const QMetaObject::Connection connection =
            QObject::connect(source.data(), &DocumentEventsService::documentChanged, source.data(),
                             [sink = std::move(sink)](const DocumentChangedEvent& event) { sink(event); });
        return [connection] { QObject::disconnect(connection); };
    };
}

std::function<std::function<void()>(std::function<void(LibraryChangedEvent)>)>
libraryChangesOf(DocumentEventsService& events)
{
    QPointer<DocumentEventsService> source(&events);
    return [source](std::function<void(LibraryChangedEvent)> sink) -> std::function<void()> {
        if (!source)
            return [] {};
        const QMetaObject::Connection connection =
            QObject::connect(source.data(), &DocumentEventsService::libraryChanged, source.data(),
                             [sink = std::move(sink)](const LibraryChangedEvent& event) { sink(event); });
        return [connection] { QObject::disconnect(connection); };
    };
}

QString documentViewersTopic(const QString& documentId)
{
    return QStringLiteral("doc:") + documentId + QStringLiteral(":viewers");
}

std::function<void()> joinDocumentViewers(ChatGateway& gateway, ActivePresenceService& presence,
                                          const QString& documentId, const QString& selfId,
                                          DocumentViewersSink onViewers)
{
    ChatGateway::Remover removeTopic = gateway.listenTopic(
        documentViewersTopic(documentId),
        [selfId, onViewers = std::move(onViewers)](const QString& type, const QString&, const Json& data) {
            if (type == QLatin1String("doc.viewers") && onViewers)
                onViewers(documentViewersFrom(data, selfId));
        });
    presence.viewDocument(documentId);
    auto left = std::make_shared<bool>(false);
    return [left, removeTopic = std::move(removeTopic), presence = &presence, documentId] {
        if (std::exchange(*left, true))
            return;
        if (removeTopic)
            removeTopic();
        presence->leaveDocument(documentId);
    };
}

} // namespace tolvik
