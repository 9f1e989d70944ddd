#include "agent_budget_events.h"

#include "api_context.h"
#include "chat/chat_service.h"
#include "event_hub.h"
#include "json_util.h"
#include "store.h"

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

#include <nlohmann/json.hpp>

namespace tolvik::devbackend {

namespace {

QString agentBudgetKey(const QString& userId)
{
    return QStringLiteral("ai_budget:") + userId.toLower();
}

// Midnight UTC on the first of next month.
QString agentBudgetResetsAt()
{
    const QDate today = QDateTime::fromMSecsSinceEpoch(nowMicros() / 1000, QTimeZone::utc()).date();
    const QDate first = QDate(today.year(), today.month(), 1).addMonths(1);
    return isoFromMicros(QDateTime(first, QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch() * 1000);
}

} // namespace

void standInSetPersonalAiBudget(Store& store, const QString& userId, std::optional<double> usedPercent)
{
    store.setMetaJson(agentBudgetKey(userId), usedPercent ? Json{{"used_percent", *usedPercent}} : Json::object());
}

bool standInAgentBudgetBlocks(Store& store, ChatService* chat, EventHub& hub, const QString& userId, const QString& roomId)
{
    const QString scope = roomScope(roomId);
    const std::optional<RoomRecord> room = store.room(roomId);
    if (room && !room->teamId.isEmpty()) {
        if (const std::optional<TeamRecord> team = store.team(room->teamId); team && team->teamType != QLatin1String("personal")) {
            const Json record = standInWorkspaceAiRecord(store, *team);
            if (record.value("tripped", false) == true) {
                Json admins = Json::array();
                bool canRaise = false;
                for (const auto& [memberId, role] : store.teamMembers(team->id)) {
                    if (role != QLatin1String("owner") && role != QLatin1String("admin"))
                        continue;
                    if (memberId == userId)
                        canRaise = true;
                    else
                        admins.push_back(toStd(chat ? chat->displayName(memberId) : memberId));
                }
                hub.publishInbox(userId, QStringLiteral("chat.agent.budget"), scope,
                                 Json{{"scope", "workspace"}, {"workspace_id", toStd(team->id)}, {"admins", admins},
                                      {"can_raise", canRaise}, {"ceiling_binds", record.value("ceiling_binds", false)}});
                return true;
            }
        }
    }
    const Json budget = store.metaJson(agentBudgetKey(userId), Json::object());
    const double used = budget.value("used_percent", 0.0);
    if (used < 80)
        return false;
    const bool blocked = used >= 100;
    hub.publishInbox(userId, QStringLiteral("chat.agent.budget"), scope,
                     Json{{"scope", "personal"}, {"used_percent", used}, {"blocked", blocked},
                          {"resets_at", toStd(agentBudgetResetsAt())}});
    return blocked;
}

} // namespace tolvik::devbackend
