#include "screens/links/link_opening.h"

#include "core/links/internal_links.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/holder/chat_select_hook.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/documents/document_link_hooks.h"
#include "providers/linked_work/beside_chat.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/state/state_container.h"
#include "providers/tasks/links/task_link_hooks.h"
#include "screens/chat_list/open_chat_room.h"
#include "utils/logging/logging.h"
#include "widgets/display/web_link.h"
#include "widgets/routing/router_view.h"
#include "widgets/shell/work_ref_opener.h"

#include <QLoggingCategory>
#include <QUrl>
#include <QWidget>

namespace tolvik {
namespace {

Q_LOGGING_CATEGORY(lcLinkOpening, "tolvik.links.open")

// The window is wide enough for a right-hand pane.
bool linkOpeningWide(const QWidget* context)
{
    return context && context->window() && context->window()->width() >= kChatPhoneLayoutMaxWidth;
}

void linkOpeningGo(const QPointer<RouterView>& router, const QString& location)
{
    try {
        if (router)
            router->go(location);
    } catch (const std::exception& error) {
        qCDebug(lcLinkOpening) << "navigation failed:" << error.what();
    }
}

} // namespace

void onTapBodyLink(QPointer<RouterView> router, StateContainer& state, const QString& text)
{
    const QString link = text.trimmed();
    if (link.isEmpty())
        return;
    for (const auto& [prefix, kind] : {std::pair{QLatin1String("document:"), LinkedColumnItemKind::document},
                                       std::pair{QLatin1String("task:"), LinkedColumnItemKind::task}}) {
        if (!link.startsWith(prefix))
            continue;
        const QString rest = link.mid(prefix.size()).trimmed();
        qsizetype cut = rest.size();
        for (const QChar stop : {QLatin1Char('?'), QLatin1Char('#')}) {
            const qsizetype at = rest.indexOf(stop);
            if (at >= 0 && at < cut)
                cut = at;
        }
        const QString id = decodedLinkId(rest.left(cut));
        if (id.isEmpty())
            return;
        if (state.read(besideChatOpenerProvider).openBesideChat({kind, id}))
            return;
        if (const std::optional<QString> location = bodyLinkRoute(prefix + rest))
            linkOpeningGo(router, *location);
        return;
    }
    if (link.startsWith(u"chat:")) {
        const QString roomId = link.mid(5).trimmed();
        if (roomId.isEmpty())
            return;
        linkOpeningGo(router, QStringLiteral("/chats"));
        state.read(chatSelectHookProvider).selectChat(roomId);
        return;
    }
    const QUrl address(link, QUrl::StrictMode);
    if (!address.isValid())
        return;
    if (isWebOnlyLink(link)) {
        openWebOnlyLink(link);
        return;
    }
    const QString scheme = address.scheme().toLower();
    if (scheme == u"http" || scheme == u"https")
        openInAppBrowser(address);
}

QCoro::Task<void> openWorkRefByKind(QPointer<RouterView> router, StateContainer& state, QPointer<QWidget> context,
                                    WorkRef ref, std::optional<bool> inPlace)
{
    if (!workRefOpens(ref))
        co_return;
    const bool here = inPlace.value_or(opensInPlace());
    const bool beside = !here && linkOpeningWide(context);
    try {
        switch (ref.kind) {
        case WorkRefKind::task: {
            const TaskLinkHooks& tasks = state.read(taskLinkHooksProvider).hooks();
            if (!here && tasks.openTaskFromChat && tasks.openTaskFromChat(context, ref.id))
                co_return;
            linkOpeningGo(router, taskRoute(ref.id));
            co_return;
        }
        case WorkRefKind::document: {
            if (!here && state.read(besideChatOpenerProvider).openBesideChat({LinkedColumnItemKind::document, ref.id}))
                co_return;
            const DocumentLinkHooks& documents = state.read(documentLinkHooksProvider).hooks();
            if (beside && documents.openLibraryDocument && documents.openLibraryDocument(ref.id))
                co_return;
            state.read(navigationProvider).setActiveFeature(QStringLiteral("documents"));
            linkOpeningGo(router, documentRoute(ref.id));
            co_return;
        }
        case WorkRefKind::message:
        case WorkRefKind::room: {
            const QString roomId = ref.kind == WorkRefKind::message ? ref.roomId : ref.id;
            if (ref.kind == WorkRefKind::message)
                state.read(jumpToMessageProvider).setState(JumpToMessageTarget{ref.roomId, ref.id});
            if (beside) {
                if (const auto& close = state.read(documentLinkHooksProvider).hooks().closeSecondary)
                    close();
                state.read(chatRailSummonedProvider).setState(true);
                state.read(chatSelectHookProvider).selectChat(roomId);
                co_return;
            }
            auto open = openChatRoom(router, state, roomId);
            co_await std::move(open);
            co_return;
        }
        case WorkRefKind::link:
            sayIfNotOpened(context, openWebLink(ref.url));
            co_return;
        case WorkRefKind::actor:
        case WorkRefKind::contact:
            co_return;
        }
    } catch (...) {
        logCaughtFailure(lcLinkOpening(), "opening a work reference");
    }
}

} // namespace tolvik
