#pragma once

#include "models/documents/document.h"
#include "models/tasks/records/task_chat_link.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;

namespace tolvik {

class StateContainer;

// What a task list shows beside its tasks: the chat links of some tasks and the documents linked
// to some, as their holders have them now. `changed` runs after each later change of either;
// following other ids lets the old holders go. Lives as long as `context`.
class TaskLinksFollow
{
public:
    TaskLinksFollow(StateContainer& window, QObject* context, std::function<void()> changed);
    ~TaskLinksFollow();
    TaskLinksFollow(const TaskLinksFollow&) = delete;
    TaskLinksFollow& operator=(const TaskLinksFollow&) = delete;

    void followChatLinks(const QStringList& taskIds);
    void followDocuments(const QSet<QString>& documentIds);

    const QList<TaskChatLink>& chatLinks() const { return _chatLinks; }
    const QHash<QString, Document>& documents() const { return _documents; }

private:
    StateContainer& _window;
    QObject* _context;
    std::function<void()> _changed;
    QString _chatLinksKey;
    QMetaObject::Connection _chatLinksListen;
    QList<TaskChatLink> _chatLinks;
    QString _documentsKey;
    QMetaObject::Connection _documentsListen;
    QHash<QString, Document> _documents;
};

} // namespace tolvik
