#pragma once

#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tolvik {


// Named hooks of the sign-in state: the per-user stores of every subsystem
// that sign-out and account switch must clear, and the steps other subsystems
// take when a user is bound. The sign-in state runs them in its fixed order;
// each owner registers its own clearer. A slot with nothing registered is skipped.
enum class AccountSlot {
    // Realtime: stopped before any store it feeds is emptied.
    InboxRouterStop,
    GatewayReset,
    PresenceReset,
    // Calls.
    CallOverlayRemove,
    CallSessionsLeave,
    CallTeardownReset,
    // Push tokens of this device, and the share-shortcut sign-out step.
    PushTokensRelease,
    ShareShortcutSignOut,
    // Local stores.
    UserCacheClear,
    ChatDatabaseSignOut,
    ChatDatabaseClearAll,
    TerminalScreenCacheClear,
    AppCacheDatabaseClear,
    CacheOrchestratorClear,
    CompanionCacheClear,
    SignedMediaUrlsForget,
    DocCommentsForget,
    NotificationPayloadsClear,
    MailCacheClear,
    DocumentFileUrlsForget,
    // The window's document panes and their back trail.
    OpenDocumentsClose,
    QaEvidenceInvalidate,
    LinkPreviewInvalidate,
    TerminalSessionPoolInvalidate,
    ImageCacheClear,
    WorkspaceResetToPersonal,
    WorkspaceStoredClear,
    SyncedPreferencesMirrorClear,
    // The device's AI mode and provider choices and the AI cap.
    AiSettingsClear,
    // Per-user call and gateway stores of the old id.
    PersistedCallClear,
    MissedCallBadgeClear,
    CommunityUnseenClear,
    CallSequenceClear,
    GatewayCursorClear,
    PendingCallCreationDrop,
    ShareQueueDetach,
    ShareQueueReopen,
    SyncEngineDispose,
    // Binding a user (the new id).
    ChatCacheBind,
    ShareQueueAdopt,
    WorkspaceRestore,
    PresenceStart,
    TeamsInvalidate,
    OwnerResolved,
    // Run first at sign-out and switch: the desktop tracker's last upload still speaks as the user
    // who leaves.
    DesktopTrackerStop,
};

const char* accountSlotName(AccountSlot slot);

struct AccountSlotContext
{
    std::optional<QString> oldUserId; // the user who leaves (none when unknown)
    std::optional<QString> newUserId; // the user who arrives (account switch, binding)
};

class AccountSlots
{
public:
    using Hook = std::function<QCoro::Task<void>(AccountSlotContext)>;
    using Remover = std::function<void()>;

    // Empty; instance() comes with the hooks of the subsystems that exist.
    AccountSlots() = default;

    static AccountSlots& instance();
    // Back to the built-in hooks only (tests).
    static void resetForTesting();
    // Registers the hooks of the process-wide stores of this layer and below: the
    // share queue, the gateway cursor, the app cache database, the pixmap cache.
    // An account's own members (chat database, gateway, presence...) are cleared
    // by its session's teardown, never from here.
    static void registerBuiltIns(AccountSlots& slots);
    // Hooks of one slot run in the order they were added. The remover may be
    // called more than once.
    Remover add(AccountSlot slot, Hook hook);
    bool has(AccountSlot slot) const;

    // Runs every hook of the slot; the first failure stops the slot and is thrown.
    [[nodiscard]] QCoro::Task<void> run(AccountSlot slot, AccountSlotContext context) const;
    // Runs the slots as one unit: the first failure skips the rest and is thrown.
    [[nodiscard]] QCoro::Task<void> runGroup(std::vector<AccountSlot> slots, AccountSlotContext context) const;

private:
    std::map<AccountSlot, std::map<quint64, Hook>> _hooks;
    quint64 _next = 0;
    AliveToken _alive;
};

} // namespace tolvik
