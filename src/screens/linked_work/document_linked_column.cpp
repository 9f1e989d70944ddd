#include "screens/linked_work/document_linked_column.h"

#include "models/documents/document.h"
#include "screens/linked_work/page_linked_work.h"

namespace tolvik {

LinkedColumnPageConfig documentLinkedColumnConfig(
    StateContainer& state, const Document& document, bool stored, LinkedColumnController* controller,
    std::function<void(QWidget* context, const QStringList& linkedIds, std::function<void()> refresh)> link)
{
    LinkedColumnPageConfig config;
    config.controller = controller;
    config.subjectKey = documentSubjectKey(document.id);
    config.title = QStringLiteral("Linked work");
    config.offerWhenNarrow = true;
    StateContainer* container = &state;
    const QString documentId = document.id;
    const std::optional<QString> teamId = document.teamId;
    config.list = [container, documentId, teamId, link]() -> QWidget* {
        PageLinkedWorkConfig list;
        list.subject = LinkedSubject::document(documentId);
        list.teamId = teamId;
        list.link = link;
        return new PageLinkedWork(*container, std::move(list));
    };
    if (stored) {
        AccessTarget target;
        target.resourceType = ResourceType::Document;
        target.resourceId = document.id;
        target.title = document.title;
        target.teamId = document.teamId;
        config.accessTarget = target;
    }
    return config;
}

} // namespace tolvik
