#include "services/account/account_cleanup.h"

#include "database/cache/app_cache_database.h"

#include "services/calls/last_left_session_store.h"
#include "services/calls/missed_call_badge_tracker.h"
#include "services/community/community_unseen_keys.h"
#include "services/computers/terminal_screen_cache.h"
#include "services/gateway/gateway_cursor_store.h"
#include "services/notifications/local_notification_service.h"

#include "utils/prefs/preferences.h"

#include <QPixmapCache>

namespace tolvik {

const char* accountSlotName(AccountSlot slot)
{
    switch (slot) {
    case AccountSlot::DesktopTrackerStop: return "desktop_tracker.stop";
    case AccountSlot::InboxRouterStop: return "inbox_router.stop";
    case AccountSlot::GatewayReset: return "gateway.reset";
    case AccountSlot::PresenceReset: return "presence.reset";
    case AccountSlot::CallOverlayRemove: return "calls.overlay_remove";
    case AccountSlot::CallSessionsLeave: return "calls.sessions_leave";
    case AccountSlot::CallTeardownReset: return "calls.teardown_reset";
    case AccountSlot::PushTokensRelease: return "push.tokens_release";
    case AccountSlot::ShareShortcutSignOut: return "share_shortcuts.sign_out";
    case AccountSlot::UserCacheClear: return "user_cache.clear";
    case AccountSlot::ChatDatabaseSignOut: return "chat_db.clear_for_sign_out";
    case AccountSlot::ChatDatabaseClearAll: return "chat_db.clear_all";
    case AccountSlot::TerminalScreenCacheClear: return "terminal_screens.clear";
    case AccountSlot::AppCacheDatabaseClear: return "app_cache_db.clear";
    case AccountSlot::CacheOrchestratorClear: return "caches.clear_all";
    case AccountSlot::CompanionCacheClear: return "companion_cache.clear";
    case AccountSlot::SignedMediaUrlsForget: return "signed_media.forget";
    case AccountSlot::DocCommentsForget: return "doc_comments.forget";
    case AccountSlot::NotificationPayloadsClear: return "notifications.payloads_clear";
    case AccountSlot::MailCacheClear: return "mail.cache_clear";
    case AccountSlot::DocumentFileUrlsForget: return "documents.file_urls_forget";
    case AccountSlot::OpenDocumentsClose: return "documents.panes_close";
    case AccountSlot::QaEvidenceInvalidate: return "qa_evidence.invalidate";
    case AccountSlot::LinkPreviewInvalidate: return "link_preview.invalidate";
    case AccountSlot::TerminalSessionPoolInvalidate: return "terminal_sessions.invalidate";
    case AccountSlot::ImageCacheClear: return "image_cache.clear";
    case AccountSlot::WorkspaceResetToPersonal: return "workspace.reset_to_personal";
    case AccountSlot::WorkspaceStoredClear: return "workspace.clear_stored";
    case AccountSlot::SyncedPreferencesMirrorClear: return "synced_prefs.clear_mirror";
    case AccountSlot::AiSettingsClear: return "ai_settings.clear";
    case AccountSlot::PersistedCallClear: return "calls.persisted_clear";
    case AccountSlot::MissedCallBadgeClear: return "calls.missed_badge_clear";
    case AccountSlot::CommunityUnseenClear: return "community.unseen_clear";
    case AccountSlot::CallSequenceClear: return "calls.sequence_clear";
    case AccountSlot::GatewayCursorClear: return "gateway.cursor_clear";
    case AccountSlot::PendingCallCreationDrop: return "calls.pending_creation_drop";
    case AccountSlot::ShareQueueDetach: return "share_queue.detach";
    case AccountSlot::ShareQueueReopen: return "share_queue.reopen";
    case AccountSlot::SyncEngineDispose: return "sync_engine.dispose";
    case AccountSlot::ChatCacheBind: return "chat_db.bind_owner";
    case AccountSlot::ShareQueueAdopt: return "share_queue.adopt";
    case AccountSlot::WorkspaceRestore: return "workspace.restore";
    case AccountSlot::PresenceStart: return "presence.start";
    case AccountSlot::TeamsInvalidate: return "teams.invalidate";
    case AccountSlot::OwnerResolved: return "app_ready.owner_resolved";
    }
    return "";
}

namespace {

std::unique_ptr<AccountSlots>& accountSlotsProcess()
{
    static std::unique_ptr<AccountSlots> slots;
    return slots;
}

} // namespace

AccountSlots& AccountSlots::instance()
{
    auto& slots = accountSlotsProcess();
    if (!slots) {
        slots = std::make_unique<AccountSlots>();
        registerBuiltIns(*slots);
    }
    return *slots;
}

void AccountSlots::resetForTesting()
{
    accountSlotsProcess().reset();
}

void AccountSlots::registerBuiltIns(AccountSlots& slots)
{
    // The share queue's steps are its session's and the share intake's (share_queue_intake.h).
    // This device leaves the account's pushes in the session's own teardown of PushTokensRelease.
    // Stored banner payloads, read marks and card lines of the leaving user.
    slots.add(AccountSlot::NotificationPayloadsClear, [](AccountSlotContext) -> QCoro::Task<void> {
        LocalNotificationService::clearStoredPayloads(Preferences::instance());
        co_return;
    });
    // Recently left calls are the leaving user's; the next account must not see them.
    slots.add(AccountSlot::PersistedCallClear, [](AccountSlotContext) -> QCoro::Task<void> {
        LastLeftSessionStore::clear();
        co_return;
    });
    slots.add(AccountSlot::MissedCallBadgeClear, [](AccountSlotContext context) -> QCoro::Task<void> {
        // The account's live tracker clears itself in its session's teardown; this covers a
        // session that never counted.
        if (context.oldUserId)
            MissedCallBadgeTracker::forgetStored(Preferences::instance(), *context.oldUserId);
        co_return;
    });
    // Unseen counts and last visits of the community feeds are the leaving user's.
    slots.add(AccountSlot::CommunityUnseenClear, [](AccountSlotContext context) -> QCoro::Task<void> {
        if (context.oldUserId)
            forgetCommunityUnseen(Preferences::instance(), *context.oldUserId);
        co_return;
    });
    slots.add(AccountSlot::GatewayCursorClear, [](AccountSlotContext context) -> QCoro::Task<void> {
        SharedPrefsGatewayCursorStore(context.oldUserId).clear();
        co_return;
    });
    // The account's screen cache clears itself in its session's teardown; this covers a session
    // that never opened a terminal, whose last run's screens are still on disk.
    slots.add(AccountSlot::TerminalScreenCacheClear, [](AccountSlotContext) -> QCoro::Task<void> {
        TerminalScreenCache::removeFiles(TerminalScreenCache::defaultRoot());
        co_return;
    });
    slots.add(AccountSlot::AppCacheDatabaseClear, [](AccountSlotContext) -> QCoro::Task<void> {
        co_await AppCacheDatabase::instance().clearAll();
    });
    slots.add(AccountSlot::ImageCacheClear, [](AccountSlotContext) -> QCoro::Task<void> {
        QPixmapCache::clear();
        co_return;
    });
}

AccountSlots::Remover AccountSlots::add(AccountSlot slot, Hook hook)
{
    const quint64 id = ++_next;
    _hooks[slot].emplace(id, std::move(hook));
    const AliveGuard alive = _alive.guard();
    return [this, alive, slot, id]() {
        if (!alive.isAlive())
            return;
        const auto it = _hooks.find(slot);
        if (it != _hooks.end())
            it->second.erase(id);
    };
}

bool AccountSlots::has(AccountSlot slot) const
{
    const auto it = _hooks.find(slot);
    return it != _hooks.end() && !it->second.empty();
}

QCoro::Task<void> AccountSlots::run(AccountSlot slot, AccountSlotContext context) const
{
    std::vector<Hook> hooks;
    if (const auto it = _hooks.find(slot); it != _hooks.end()) {
        for (const auto& [id, hook] : it->second)
            hooks.push_back(hook);
    }
    for (const Hook& hook : hooks)
        co_await hook(context);
}

QCoro::Task<void> AccountSlots::runGroup(std::vector<AccountSlot> slots, AccountSlotContext context) const
{
    for (const AccountSlot slot : slots)
        co_await run(slot, context);
}

} // namespace tolvik
