#pragma once

#include "models/linked_work_views/linked_work_view.h"

#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace tolvik {

class LinkedWorkList;
class StateContainer;

// The linked work of a room or a task inside the calendar's pane: threads open in the linked
// column around the pane (else from the chat list), tasks and pages through the chat openers, the
// pinned conversation as its room. It offers no new conversation.
class CalendarLinkedWork : public QWidget
{
    Q_OBJECT

public:
    enum class Subject
    {
        room,
        task,
    };

    CalendarLinkedWork(StateContainer& state, Subject subject, QString id, QWidget* parent = nullptr);
    ~CalendarLinkedWork() override;

    Subject subject() const { return _subject; }
    const QString& subjectId() const { return _id; }
    LinkedWorkList* list() const { return _list; }

    void openThread(const ChatRoom& room);
    void openTask(const QString& taskId);
    void openPage(const QString& documentId);
    // The room to open for the pinned conversation: the room itself, or the task's discussion
    // room; none when the task has no discussion with a room.
    std::optional<QString> pinnedRoom(const LinkedWorkView& view) const;

private:
    void refresh();

    QPointer<StateContainer> _state;
    Subject _subject;
    QString _id;
    LinkedWorkList* _list = nullptr;
    QMetaObject::Connection _listener;
};

} // namespace tolvik
