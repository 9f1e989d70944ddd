#include "screens/links/deep_link_handler.h"

#include "core/links/internal_links.h"
#include "models/calls/call_session.h"
#include "models/chat/rooms/call_chat_rooms.h"
#include "providers/auth/auth_notifier.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/links/link_targets.h"
#include "providers/state/state_container.h"
#include "providers/tasks/links/task_link_hooks.h"
#include "providers/users/user_cache_notifier.h"
#include "utils/async/scheduler_wait.h"
#include "utils/logging/logging.h"
#include "utils/paths/url_parts.h"
#include "utils/time/clock.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/routing/router_view.h"

#include <QUrl>
#include <QUrlQuery>
#include <QWidget>


namespace tolvik {
namespace {

bool uiNavOnScreen(const QPointer<QWidget>& context)
{
    return context && context->isVisible();
}

void uiNavNotice(const QPointer<QWidget>& context, const QString& text)
{
    if (!uiNavOnScreen(context))
        return;
    if (SnackBarHost* snacks = SnackBarHost::forWidget(context))
        snacks->show({text, {}, {}, 4000});
}

void uiNavGo(const QPointer<RouterView>& router, const QPointer<QWidget>& context, const QString& location)
{
    if (router && uiNavOnScreen(context))
        router->go(location);
}

bool uiNavIsOwnScheme(const QString& link)
{
    return link.startsWith(u"brisko://") || link.startsWith(u"tolvik://");
}

} // namespace

UINavigationHandler& UINavigationHandler::instance()
{
    static UINavigationHandler handler;
    return handler;
}

QCoro::Task<void> UINavigationHandler::handleDeepLink(QString link, StateContainer& state, QPointer<RouterView> router,
                                                      QPointer<QWidget> context)
{
    try {
        const QString pathForm = link.startsWith(QLatin1Char('/')) ? link.mid(1) : link;
        if (uiNavIsOwnScheme(link)) {
            const QUrl url(link);
            const QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
            if (url.host() == u"call" && !segments.isEmpty()) {
                QString location = QStringLiteral("/call/") + encodeRouteId(segments.first());
                QStringList pairs;
                for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
                    pairs.append(encodeRouteId(key) + QLatin1Char('=') + encodeRouteId(value));
                if (!pairs.isEmpty())
                    location += QLatin1Char('?') + pairs.join(QLatin1Char('&'));
                uiNavGo(router, context, location);
                co_return;
            }
            // A meeting link in the app's own scheme opens the join screen, never an entity read.
            const bool meetHost = url.host() == u"meet" && !segments.isEmpty();
            if (meetHost || (segments.size() >= 2 && segments.first() == u"meet")) {
                uiNavGo(router, context, codeRoute(QStringLiteral("/meet"), segments.at(meetHost ? 0 : 1)));
                co_return;
            }
            if (segments.size() < 2)
                co_return;
            auto entity = openEntity(segments.at(1), state, router, context);
            co_await std::move(entity);
            co_return;
        }
        if (pathForm.startsWith(u"call/")) {
            const qsizetype mark = pathForm.indexOf(QLatin1Char('?'));
            QString location = QLatin1Char('/') + pathForm.left(mark < 0 ? pathForm.size() : mark);
            if (mark >= 0 && mark + 1 < pathForm.size())
                location += pathForm.mid(mark);
            uiNavGo(router, context, location);
        } else if (pathForm.startsWith(u"task/")) {
            auto task = openTask(pathForm, state, router, context);
            co_await std::move(task);
        } else if (pathForm == u"tasks") {
            try {
                state.read(navigationProvider).setActiveFeature(QStringLiteral("tasks"));
                if (const auto& select = state.read(taskLinkHooksProvider).hooks().selectTask)
                    select(std::nullopt);
            } catch (...) {
                uiNavNotice(context, QStringLiteral("Failed to navigate to tasks list"));
            }
        } else if (pathForm.startsWith(u"meet/")) {
            auto meeting = joinMeeting(pathForm.mid(5), state, context);
            co_await std::move(meeting);
        } else if (pathForm.startsWith(u"documents/")) {
            try {
                const std::optional<QStringList> segments = linkSegments(QStringLiteral("https://app.local/") + pathForm);
                if (segments && segments->size() >= 2 && segments->first() == u"documents")
                    uiNavGo(router, context, documentRoute(segments->at(1)));
            } catch (...) {
                uiNavNotice(context, QStringLiteral("Unable to open document"));
            }
        }
    } catch (...) {
        uiNavNotice(context, QStringLiteral("Invalid link"));
    }
}

QCoro::Task<void> UINavigationHandler::openEntity(QString entityId, StateContainer& state, QPointer<RouterView> router,
                                                  QPointer<QWidget> context)
{
    try {
        auto fetch = _lookups.entity ? _lookups.entity(entityId) : linkedEntity(state, entityId);
        const std::optional<EntityRef> entity = co_await std::move(fetch);
        const std::optional<QString> location = entity ? entity->routePath() : std::nullopt;
        if (!location) {
            uiNavNotice(context, QStringLiteral("Entity not found"));
            co_return;
        }
        uiNavGo(router, context, *location);
    } catch (...) {
        uiNavNotice(context, QStringLiteral("Unable to open link"));
    }
}

QCoro::Task<void> UINavigationHandler::openTask(QString pathForm, StateContainer& state, QPointer<RouterView> router,
                                                QPointer<QWidget> context)
{
    const QStringList parts = pathForm.split(QLatin1Char('/'));
    if (parts.size() != 2 || parts.first() != u"task")
        co_return;
    const QString taskId = parts.at(1);
    try {
        const QString location = taskRoute(taskId);
        try {
            if (router && router->currentLocation() == location)
                co_return;
        } catch (...) {
            // No current location known: the task opens anyway.
            logCaughtFailure(logCategory("links"), "reading the current location", QtDebugMsg);
        }
        state.read(navigationProvider).setActiveFeature(QStringLiteral("tasks"));
        const TaskLinkHooks hooks = state.read(taskLinkHooksProvider).hooks();
        const std::optional<QString> selected = hooks.selectedTaskId ? hooks.selectedTaskId() : std::nullopt;
        if (!(hooks.isLoaded && hooks.isLoaded(taskId))) {
            auto wait = schedulerDelay(kTaskRetryDelayMs);
            co_await std::move(wait);
            if (hooks.loadTasks) {
                auto refresh = hooks.loadTasks(true);
                co_await std::move(refresh);
            }
            if (!uiNavOnScreen(context))
                co_return;
            if (!(hooks.isLoaded && hooks.isLoaded(taskId))) {
                uiNavNotice(context, QStringLiteral("Task not found"));
                co_return;
            }
        }
        if (selected != taskId && hooks.selectTask)
            hooks.selectTask(taskId);
        uiNavGo(router, context, location);
    } catch (...) {
        uiNavNotice(context, QStringLiteral("Failed to navigate to task"));
    }
}

QCoro::Task<void> UINavigationHandler::joinMeeting(QString code, StateContainer& state, QPointer<QWidget> context)
{
    std::exception_ptr failure;
    try {
        auto join = linkedMeetingJoin(code);
        CallSession session = co_await std::move(join);
        auto open = openMeetingCall(std::move(session), code, state, context);
        co_await std::move(open);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        uiNavNotice(context, linkedMeetingJoinFailure(failure));
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> UINavigationHandler::openMeetingCall(CallSession session, QString code, StateContainer& state,
                                                       QPointer<QWidget> context)
{
    {
        std::optional<ChatRoom> room;
        if (session.chatRoomId && !session.chatRoomId->isEmpty()) {
            auto fetch = _lookups.room ? _lookups.room(*session.chatRoomId)
                                       : linkedRoom(state, *session.chatRoomId);
            room = co_await std::move(fetch);
        }
        QList<ChatParticipant> participants;
        if (!room) {
            room = callPlaceholderRoom(QStringLiteral("meeting_") + code, session.callTitle.value_or(QString()), QString());
        } else {
            if (!room->name || room->name->isEmpty())
                room->name = session.callTitle.value_or(QString());
            if (!room->participantIds.isEmpty()) {
                UserCacheNotifier& users = state.read(userCacheProvider);
                auto preload = users.preloadUsers(room->participantIds);
                co_await std::move(preload);
                for (const QString& memberId : room->participantIds) {
                    const std::optional<User> user = users.getCachedUser(memberId);
                    if (!user)
                        continue;
                    ChatParticipant participant;
                    participant.id = user->id;
                    participant.name = user->displayName.isEmpty() ? QStringLiteral("User") : user->displayName;
                    participant.avatar = user->avatarUrl;
                    participant.isOnline = true;
                    participant.lastSeen = Clock::instance().now();
                    participant.isTyping = false;
                    participant.isPinned = false;
                    participant.isOrchestrator = false;
                    participants.append(participant);
                }
            }
        }
        if (!uiNavOnScreen(context))
            co_return;
        auto start = startLinkedMeetingCall(std::move(session), *room, std::move(participants));
        co_await std::move(start);
    }
}

} // namespace tolvik
