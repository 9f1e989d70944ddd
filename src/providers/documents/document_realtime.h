#pragma once

#include "models/documents/document_events.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class DocumentEventsService;
class NextTurnCall;
class StateContainer;
struct Document;
template<typename E>
class GatewayCatchUp;

// What the realtime document state runs over; the provider fills it from the window's account.
struct DocumentRealtimeDeps
{
    std::optional<QString> userId;          // none: nobody signed in, nothing is followed
    DocumentEventsService* events = nullptr; // the account's; none signed out
    // Registers a callback for every reconnect (not the first opening) and gives its remover.
    std::function<std::function<void()>(std::function<void()>)> onReconnect;
    // A fresh read of one document; none when the server says it is gone. May throw.
    std::function<QCoro::Task<std::optional<Document>>(QString id)> fetch;
    // Rereads the shared documents; none: the window's shared list, when it was made.
    std::function<void()> refreshShared;
};

// Applies the document changes reported by the account's DocumentEventsService to the window's
// documents list, open panes and shared lists, and refreshes the list in full after every
// reconnect. Holds no value of its own (the state counts applied events, for tests); it is rebuilt
// for each account, so a sign-out stops the following and the next sign-in starts it once.
class DocumentRealtimeNotifier final : public StateNotifier<int>
{
public:
    DocumentRealtimeNotifier(StateContainer& container, DocumentRealtimeDeps deps);
    ~DocumentRealtimeNotifier() override;

    [[nodiscard]] QCoro::Task<void> applyEvent(DocumentChangedEvent event);
    // The catch-up: the shared lists reread, then the list refetched.
    [[nodiscard]] QCoro::Task<void> catchUp();
    bool isFollowing() const { return _catchUp != nullptr; }

private:
    void onDispose() override;
    void startSync();
    void stopSync();
    void removeDocument(const QString& id);
    void applyServerDocument(const Document& document);
    void refreshSharedLists();
    std::optional<Document> cachedCopy(const QString& id);
    void dropPending(const QString& id);
    void flushPending();

    StateContainer* _container;
    DocumentRealtimeDeps _deps;
    std::unique_ptr<GatewayCatchUp<DocumentChangedEvent>> _catchUp;
    // Server copies for the list, given to it once a turn: a burst of changes copies the list once.
    QList<Document> _pending;
    QHash<QString, qsizetype> _pendingAt;
    std::unique_ptr<NextTurnCall> _flush;
    // Where each listed id stands, for the list state it was built from.
    QHash<QString, qsizetype> _listed;
    quint64 _listedAt = ~quint64(0);
};

// Created by its first reader, kept for the window (rebuilt per account). Reading it once is what
// makes document changes from elsewhere reach the list and the panes.
extern const Provider<DocumentRealtimeNotifier> documentRealtimeNotifierProvider;

// Calls `onChange` with every change of a document the window's account hears of, while `context`
// lives; an empty connection while nobody is signed in.
QMetaObject::Connection onWindowDocumentChanged(StateContainer& state, QObject* context,
                                                std::function<void(const DocumentChangedEvent& event)> onChange);

// Who else views a document, over the window's account (its gateway and presence): `onViewers`
// hears each list of the others; the returned function leaves. An empty function while nobody is
// signed in; a leave after the account went does nothing.
[[nodiscard]] std::function<void()> joinWindowDocumentViewers(
    StateContainer& state, const QString& documentId,
    std::function<void(const QList<DocumentViewer>& viewers)> onViewers);

} // namespace tolvik
