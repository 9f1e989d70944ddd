#include "screens/tasks/task_links_follow.h"

#include "providers/documents/linked_documents.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/tasks/links/task_chat_links_provider.h"

namespace tolvik {

TaskLinksFollow::TaskLinksFollow(StateContainer& window, QObject* context, std::function<void()> changed)
    : _window(window), _context(context), _changed(std::move(changed))
{
}

TaskLinksFollow::~TaskLinksFollow()
{
    QObject::disconnect(_chatLinksListen);
    QObject::disconnect(_documentsListen);
}

void TaskLinksFollow::followChatLinks(const QStringList& taskIds)
{
    const QString key = taskIds.join(QLatin1Char(','));
    if (key == _chatLinksKey && (_chatLinksListen || taskIds.isEmpty()))
        return;
    _chatLinksKey = key;
    QObject::disconnect(_chatLinksListen);
    _chatLinksListen = {};
    _chatLinks.clear();
    if (taskIds.isEmpty())
        return;
    auto& links = _window.read(taskChatLinksProvider(TaskIds(taskIds)));
    _chatLinks = links.state().links;
    _chatLinksListen = listen(links, _context, [this](const TaskChatLinksState& s) {
        _chatLinks = s.links;
        _changed();
    });
}

void TaskLinksFollow::followDocuments(const QSet<QString>& documentIds)
{
    const QString key = documentIds.isEmpty() ? QString() : linkedDocumentsKey(documentIds);
    if (key == _documentsKey)
        return;
    _documentsKey = key;
    QObject::disconnect(_documentsListen);
    _documentsListen = {};
    _documents.clear();
    if (key.isEmpty())
        return;
    auto& docs = _window.read(linkedDocumentsProvider(key));
    const auto take = [this](const LinkedDocumentsState& s) {
        _documents.clear();
        if (s.documents)
            for (auto it = s.documents->cbegin(); it != s.documents->cend(); ++it)
                _documents.insert(it.key(), it.value());
    };
    take(docs.state());
    _documentsListen = listen(docs, _context, [this, take](const LinkedDocumentsState& s) {
        take(s);
        _changed();
    });
}

} // namespace tolvik
