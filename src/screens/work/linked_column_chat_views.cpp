#include "screens/work/linked_column_chat_views.h"

#include "providers/state/state_container.h"
#include "screens/chat/chat_link_routing.h"
#include "screens/drafts/entity_draft_banner_binding.h"
#include "screens/work/linked_column_item_view.h"
#include "screens/work/linked_column_scope.h"

namespace tolvik {

void installLinkedColumnChatViews(StateContainer& state)
{
    ChatLinkViewsHolder& links = state.read(chatLinkViewsProvider);
    ChatLinkViews views = links.hooks();
    views.openInLinkedColumn = [](QWidget* context, const LinkedColumnItem& item, bool inPlace) {
        return LinkedColumnScope::openIn(context, item, inPlace);
    };
    views.entityDraft = [](StateContainer& at, QWidget* context, QString draftId, QString entityId) {
        openEntityDraft(at, context, draftId, entityId);
    };
    views.linkedItemView = [](StateContainer& at, LinkedColumnItem item, QString subjectKey, std::function<void()> back,
                              std::function<void(const LinkedColumnItem&)> open) -> QWidget* {
        LinkedColumnItemViewConfig config;
        config.item = std::move(item);
        config.subjectKey = std::move(subjectKey);
        config.onBack = std::move(back);
        config.onOpen = std::move(open);
        return new LinkedColumnItemView(at, std::move(config));
    };
    links.install(std::move(views));
}

} // namespace tolvik
