#include "models/tasks/list/task_view_sync.h"

#include "utils/json/json.h"
#include "utils/prefs/preferences.h"

namespace tolvik {

TaskViewSyncState taskViewSyncStep(const std::optional<QString>& rememberedTaskId,
                                   const std::optional<QString>& pathTaskId, bool isDesktopWidth, bool shouldSplit)
{
    if (!pathTaskId)
        return {};
    if (isDesktopWidth && pathTaskId != rememberedTaskId)
        return {pathTaskId, shouldSplit};
    return {rememberedTaskId, false};
}

QString legacyTaskViewStateKey(const QString& userId)
{
    return QStringLiteral("brisko:tasks:view-state:") + userId;
}

QCoro::Task<std::optional<Json>> readLegacyTaskViewState(Preferences& preferences, QString userId)
{
    // The store answers absent for a key of another type, and parseJson never throws.
    const std::optional<QString> text = preferences.getString(legacyTaskViewStateKey(userId));
    if (!text || text->isEmpty())
        co_return std::nullopt;
    std::optional<Json> value = parseJson(*text);
    if (!value || !value->is_object())
        co_return std::nullopt;
    co_return value;
}

QCoro::Task<void> clearLegacyTaskViewState(Preferences& preferences, QString userId)
{
    // Removing an absent key is a no-op; a failed write is retried by the store.
    preferences.remove(legacyTaskViewStateKey(userId));
    co_return;
}

} // namespace tolvik
