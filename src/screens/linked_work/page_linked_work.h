#pragma once

#include "models/chat/rooms/chat_room.h"
#include "providers/linked_work_state/linked_work_state.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class LinkedWorkList;
class StateContainer;
struct ChatRoom;

struct PageLinkedWorkConfig
{
    // A document (the document page) or the goal's task (the goal page).
    LinkedSubject subject;
    std::optional<QString> teamId;
    // Documents only: links goals or tasks (the already linked ids, then the refresh to run after a
    // change); none: the list offers no "Link".
    std::function<void(QWidget* context, const QStringList& linkedIds, std::function<void()> refresh)> link;
    // Shows a transient message; none: the window's snack-bar host.
    std::function<void(const QString& text)> showMessage;
    // Goes to a location; none: the router above.
    std::function<void(const QString& location)> go;
    // Starts the new private thread; none: the assistant's thread on the document or the goal's task.
    std::function<QCoro::Task<std::optional<ChatRoom>>()> startThread;
};

// The linked-work column of a document page or a goal page: the subject's linked work drawn by
// the linked-work list, each row opened in the enclosing linked column when there is one and
// through the app's navigation otherwise, plus a new private conversation with the assistant
// about the page and the page's own discussion.
class PageLinkedWork : public QWidget
{
public:
    static constexpr int kBottomSpace = 96;

    PageLinkedWork(StateContainer& state, PageLinkedWorkConfig config, QWidget* parent = nullptr);
    ~PageLinkedWork() override;

    LinkedWorkList* list() const { return _list; }
    bool starting() const { return _starting; }
    bool openingPinned() const { return _openingPinned; }

    void openThread(const ChatRoom& room);
    void openTask(const QString& taskId);
    void openGoal(const QString& goalId);
    void openPage(const QString& documentId);
    void openPinned();
    void startConversation();

private:
    void rebuild();
    void go(const QString& location);
    void say(const QString& text);
    void followTaskRoom(const std::optional<QString>& roomId);
    [[nodiscard]] static QCoro::Task<void> openPageTask(QPointer<PageLinkedWork> self, QString documentId);
    [[nodiscard]] static QCoro::Task<void> openPinnedTask(QPointer<PageLinkedWork> self);
    [[nodiscard]] static QCoro::Task<void> startTask(QPointer<PageLinkedWork> self);

    QPointer<StateContainer> _state;
    PageLinkedWorkConfig _config;
    std::unique_ptr<ComputedNotifier<LinkedWorkView>> _view;
    std::unique_ptr<ComputedNotifier<std::optional<QString>>> _roomToRead;
    QMetaObject::Connection _viewListener;
    QMetaObject::Connection _roomListener;
    std::optional<QString> _hydratedRoom;
    LinkedWorkList* _list = nullptr;
    bool _starting = false;
    bool _openingPinned = false;
};

} // namespace tolvik
