#include "screens/linked_work/page_linked_work.h"

#include "core/goals/goal_route.h"
#include "core/links/internal_links.h"
#include "providers/chat/rooms/hydrate_room.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/documents/documents_state.h"
#include "providers/documents/open_documents.h"
#include "providers/linked_work/beside_chat.h"
#include "providers/linked_work_state/linked_opening.h"
#include "providers/state/computed.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "screens/documents/open_library_document.h"
#include "screens/linked_work/linked_work_list.h"
#include "screens/linked_work/linked_work_opening.h"
#include "screens/work/linked_column_scope.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/routing/router_view.h"

#include <QLoggingCategory>
#include <QVBoxLayout>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(pageLinkedWorkLog, "tolvik.linked_work.page")

const QString kStartFailed = QStringLiteral("Couldn't reach Wendo. Please retry.");
const QString kDiscussionFailed = QStringLiteral("Couldn't open the discussion. Please retry.");

std::optional<ChatRoom> heldRoom(StateContainer& state, const QString& roomId)
{
    for (const ChatRoom& room : state.read(allRoomsProvider).state())
        if (room.id == roomId)
            return room;
    return std::nullopt;
}

bool followsGoal(StateContainer& state, const QString& taskId)
{
    const std::optional<TaskLinkedFacts>& facts = state.read(taskLinkedFactsProvider(taskId)).state();
    return facts && facts->following;
}

} // namespace

PageLinkedWork::PageLinkedWork(StateContainer& state, PageLinkedWorkConfig config, QWidget* parent)
    : QWidget(parent), _state(&state), _config(std::move(config))
{
    setObjectName(QStringLiteral("page-linked-work"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const LinkedSubject subject = _config.subject;
    _view = ComputedNotifier<LinkedWorkView>::create(
        state, [subject](Watch& w) { return w.watch(linkedWorkViewProvider(subject)); });
    _viewListener = listen(*_view, this, [this](const LinkedWorkView&) { rebuild(); });
    if (subject.kind == LinkedSubject::Kind::task) {
        // The followed goal's discussion room, fetched once when the rooms store lacks it.
        _roomToRead = ComputedNotifier<std::optional<QString>>::create(
            state, [subject](Watch& w) { return w.watch(taskRoomToReadProvider(subject.id)); });
        _roomListener = listen(*_roomToRead, this, [this](const std::optional<QString>& roomId) { followTaskRoom(roomId); });
        followTaskRoom(_roomToRead->state());
    }
    rebuild();
}

PageLinkedWork::~PageLinkedWork()
{
    disconnect(_viewListener);
    disconnect(_roomListener);
    if (_view)
        _view->dispose();
    if (_roomToRead)
        _roomToRead->dispose();
}

void PageLinkedWork::followTaskRoom(const std::optional<QString>& roomId)
{
    if (!roomId || !_state || _hydratedRoom == roomId)
        return;
    _hydratedRoom = roomId;
    spawn([](QPointer<StateContainer> state, QString id) -> QCoro::Task<void> {
        if (!state)
            co_return;
        QCoro::Task<std::optional<ChatRoom>> reading = hydrateRoom(*state, std::move(id));
        (void)co_await std::move(reading);
    }(_state, *roomId),
          "page linked work: the followed goal's room");
}

void PageLinkedWork::rebuild()
{
    if (!_state || !_view)
        return;
    QPointer<PageLinkedWork> self(this);
    LinkedWorkListInputs inputs;
    inputs.view = _view->state();
    inputs.onOpenThread = [self](const ChatRoom& room) {
        if (self)
            self->openThread(room);
    };
    inputs.onOpenTask = [self](const QString& id) {
        if (self)
            self->openTask(id);
    };
    inputs.onOpenGoal = [self](const QString& id) {
        if (self)
            self->openGoal(id);
    };
    inputs.onOpenPage = [self](const QString& id) {
        if (self)
            self->openPage(id);
    };
    inputs.onOpenPinned = [self] {
        if (self)
            self->openPinned();
    };
    inputs.onNew = [self] {
        if (self)
            self->startConversation();
    };
    if (_config.subject.kind == LinkedSubject::Kind::document) {
        const QString documentId = _config.subject.id;
        QPointer<StateContainer> state = _state;
        auto refresh = [state, documentId] {
            if (state)
                state->read(documentLinkedWorkReadProvider(documentId)).refresh();
        };
        inputs.onRetry = refresh;
        if (_config.link) {
            QStringList linked;
            for (const LinkedGoal& goal : inputs.view.goals)
                linked.append(goal.id);
            for (const LinkedTaskRow& task : inputs.view.tasks)
                linked.append(task.id);
            inputs.onLink = [self, linked, refresh] {
                if (self && self->_config.link)
                    self->_config.link(self, linked, refresh);
            };
        }
    }
    inputs.newLabel = QStringLiteral("New private conversation with Wendo");
    inputs.starting = _starting;
    inputs.openingPinned = _openingPinned;
    inputs.showAlpha = true;
    inputs.bottomSpace = kBottomSpace;
    inputs.embedded = false;
    if (_list) {
        _list->setInputs(std::move(inputs));
    } else {
        _list = new LinkedWorkList(*_state, std::move(inputs), this);
        layout()->addWidget(_list);
    }
}

void PageLinkedWork::go(const QString& location)
{
    if (_config.go) {
        _config.go(location);
    } else if (RouterView* router = routerViewAbove(this)) {
        router->go(location);
    }
}

void PageLinkedWork::say(const QString& text)
{
    if (_config.showMessage) {
        _config.showMessage(text);
        return;
    }
    if (SnackBarHost* host = SnackBarHost::forWidget(this)) {
        SnackBarRequest request;
        request.text = text;
        host->show(request);
    }
}

void PageLinkedWork::openThread(const ChatRoom& room)
{
    if (const auto open = LinkedColumnScope::maybeOpenOf(this)) {
        open(LinkedColumnItem::ofRoom(room));
        return;
    }
    if (_state)
        spawn(openLinkedThread(*_state, room), "page linked work: open a thread");
}

void PageLinkedWork::openTask(const QString& taskId)
{
    if (const auto open = LinkedColumnScope::maybeOpenOf(this)) {
        open(LinkedColumnItem::task(taskId));
        return;
    }
    go(taskRoute(taskId));
}

void PageLinkedWork::openGoal(const QString& goalId)
{
    if (const auto open = LinkedColumnScope::maybeOpenOf(this)) {
        open(LinkedColumnItem::goal(goalId));
        return;
    }
    go(goalRoute(goalId));
}

void PageLinkedWork::openPage(const QString& documentId)
{
    spawn(openPageTask(QPointer<PageLinkedWork>(this), documentId), "page linked work: open a page");
}

QCoro::Task<void> PageLinkedWork::openPageTask(QPointer<PageLinkedWork> self, QString documentId)
{
    if (!self || !self->_state)
        co_return;
    QPointer<StateContainer> state = self->_state;
    std::optional<Document> found;
    if (const std::optional<OpenDocument> open = state->read(openDocumentsProvider).find(documentId))
        found = open->document;
    if (!found)
        for (const Document& document : state->read(allDocumentsProvider).state().allDocuments)
            if (document.id == documentId) {
                found = document;
                break;
            }
    if (!found) {
        try {
            QCoro::Task<std::optional<Document>> fetching = fetchDocument(*state, documentId);
            found = co_await std::move(fetching);
        } catch (...) {
            // Not found: the library's opener has its own way.
            logCaughtFailure(pageLinkedWorkLog(), "finding a linked page", QtInfoMsg);
            found.reset();
        }
    }
    if (!self || !state)
        co_return;
    if (const auto open = LinkedColumnScope::maybeOpenOf(self); open && found) {
        open(LinkedColumnItem::ofDocument(documentId, std::make_shared<const Document>(*found)));
        co_return;
    }
    QCoro::Task<void> opening = openLibraryDocument(QPointer<QWidget>(self.data()), *state, documentId,
                                                    DocumentPane::primary);
    co_await std::move(opening);
}

void PageLinkedWork::openPinned()
{
    if (_openingPinned || !_view)
        return;
    spawn(openPinnedTask(QPointer<PageLinkedWork>(this)), "page linked work: open the discussion");
}

QCoro::Task<void> PageLinkedWork::openPinnedTask(QPointer<PageLinkedWork> self)
{
    if (!self || !self->_state)
        co_return;
    const std::optional<PinnedConversation> pinned = self->_view->state().pinned;
    std::optional<ChatRoom> room = pinned ? pinned->room : std::nullopt;
    if (!room) {
        QPointer<StateContainer> state = self->_state;
        const LinkedSubject subject = self->_config.subject;
        self->_openingPinned = true;
        self->rebuild();
        std::optional<QString> roomId;
        try {
            if (subject.kind == LinkedSubject::Kind::document) {
                if (!pinned || !pinned->roomId) {
                    QCoro::Task<std::optional<ChatRoom>> ensuring = ensureDocumentRoom(*state, subject.id);
                    if (const std::optional<ChatRoom> made = co_await std::move(ensuring))
                        roomId = made->id;
                } else {
                    QCoro::Task<std::optional<ChatRoom>> reading = hydrateRoom(*state, *pinned->roomId);
                    const std::optional<ChatRoom> read = co_await std::move(reading);
                    roomId = read ? read->id : *pinned->roomId;
                }
            } else {
                const bool following = followsGoal(*state, subject.id);
                QCoro::Task<std::optional<ChatRoom>> ensuring = ensureTaskRoom(*state, subject.id, following);
                if (const std::optional<ChatRoom> made = co_await std::move(ensuring))
                    roomId = made->id;
            }
            if (roomId && state) {
                room = heldRoom(*state, *roomId);
                if (!room) {
                    QCoro::Task<std::optional<ChatRoom>> reading = hydrateRoom(*state, *roomId);
                    room = co_await std::move(reading);
                }
            }
        } catch (...) {
            logCaughtFailure(pageLinkedWorkLog(), "finding the page's discussion");
            room.reset();
        }
        if (!self || !state)
            co_return;
        self->_openingPinned = false;
        self->rebuild();
        if (!room) {
            self->say(kDiscussionFailed);
            co_return;
        }
    }
    if (const auto open = LinkedColumnScope::maybeOpenOf(self)) {
        open(LinkedColumnItem::ofRoom(*room));
        co_return;
    }
    QCoro::Task<void> opening = openLinkedRoom(*self->_state, room->id);
    co_await std::move(opening);
}

void PageLinkedWork::startConversation()
{
    if (_starting)
        return;
    spawn(startTask(QPointer<PageLinkedWork>(this)), "page linked work: a new conversation");
}

QCoro::Task<void> PageLinkedWork::startTask(QPointer<PageLinkedWork> self)
{
    if (!self || !self->_state)
        co_return;
    QPointer<StateContainer> state = self->_state;
    const LinkedSubject subject = self->_config.subject;
    self->_starting = true;
    self->rebuild();
    std::optional<ChatRoom> room;
    try {
        if (self->_config.startThread) {
            QCoro::Task<std::optional<ChatRoom>> starting = self->_config.startThread();
            room = co_await std::move(starting);
        } else if (subject.kind == LinkedSubject::Kind::document) {
            QCoro::Task<std::optional<ChatRoom>> starting = startPrivateWendoThread(*state, subject.id);
            room = co_await std::move(starting);
        } else {
            const bool following = followsGoal(*state, subject.id);
            QCoro::Task<std::optional<ChatRoom>> starting =
                startPrivateWendoThreadOnTask(*state, subject.id, following);
            room = co_await std::move(starting);
        }
    } catch (...) {
        logCaughtFailure(pageLinkedWorkLog(), "starting a conversation with Wendo");
        room.reset();
    }
    if (!self || !state)
        co_return;
    self->_starting = false;
    self->rebuild();
    if (!room) {
        self->say(kStartFailed);
        co_return;
    }
    self->openThread(*room);
}

} // namespace tolvik
