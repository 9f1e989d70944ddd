#include "services/account/deleted_account_cleanup.h"

#include "database/chat/chat_cache_ownership.h"
#include "database/chat/chat_database_helper.h"
#include "services/chat/data/pending_thread_store.h"
#include "services/chat/outbox/optimistic_outbox.h"
#include "services/chat/share/share_staging.h"
#include "utils/prefs/preferences.h"

#include <exception>
#include <stdexcept>

namespace tolvik {

namespace deleted_account_detail {

ChatDatabaseHelper& chatDatabaseOf(const DeletedAccountStores& stores)
{
    if (!stores.chatDatabase)
        throw std::invalid_argument("clearing a deleted account needs its chat database");
    return *stores.chatDatabase;
}

OutboxRegistry& outboxOf(const DeletedAccountStores& stores)
{
    if (!stores.outbox)
        throw std::invalid_argument("clearing a deleted account needs its send queues");
    return *stores.outbox;
}

Preferences& preferencesOf(const DeletedAccountStores& stores)
{
    return stores.preferences ? *stores.preferences : Preferences::instance();
}

} // namespace deleted_account_detail

QCoro::Task<void> clearDeviceUnsent(QString userId, DeletedAccountStores stores)
{
    std::exception_ptr first;
    try {
        co_await deleted_account_detail::chatDatabaseOf(stores).clearAll(true);
    } catch (...) {
        first = std::current_exception();
    }
    try {
        clearDeviceDrafts(userId, stores);
    } catch (...) {
        if (!first)
            first = std::current_exception();
    }
    if (first)
        std::rethrow_exception(first);
}

void clearDeviceDrafts(const QString& userId, const DeletedAccountStores& stores)
{
    std::exception_ptr first;
    try {
        PendingThreadStore pending(deleted_account_detail::preferencesOf(stores));
        pending.forgetUser(userId);
    } catch (...) {
        if (!first)
            first = std::current_exception();
    }
    try {
        ShareDraftStore::clear(true, &deleted_account_detail::preferencesOf(stores));
    } catch (...) {
        if (!first)
            first = std::current_exception();
    }
    if (first)
        std::rethrow_exception(first);
}

QCoro::Task<bool> clearDeletedAccount(QString userId, std::function<QCoro::Task<void>()> signOut,
                                      DeletedAccountStores stores)
{
    // The account is gone on the backend: a store not handed over is a leftover, never a reason
    // to skip the sign-out.
    bool result = stores.chatDatabase != nullptr;
    if (stores.chatDatabase)
        stores.chatDatabase->ownership().refuseUnsentFrom(userId);
    try {
        co_await deleted_account_detail::outboxOf(stores).forgetAccount(userId, stores.outboxBaseDir);
    } catch (const std::exception&) {
        result = false;
    }
    // Emptied while the account's session still holds it open: the sign-out ends that session,
    // and its database with it. Refused above, no unsent row comes back meanwhile.
    try {
        co_await deleted_account_detail::chatDatabaseOf(stores).clearAll(true);
    } catch (const std::exception&) {
        result = false;
    }
    co_await signOut();
    try {
        clearDeviceDrafts(userId, stores);
    } catch (const std::exception&) {
        result = false;
    }
    co_return result;
}

} // namespace tolvik
