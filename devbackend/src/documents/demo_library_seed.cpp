#include "demo_library_seed.h"

#include "api_context.h"
#include "document_records.h"
#include "json_util.h"
#include "store.h"

#include <nlohmann/json.hpp>

namespace tolvik::devbackend {

namespace {

struct DemoLibraryPage
{
    const char* key;
    const char* title;
    const char* parent; // a key above, or none at the top
    const char* kind;
    const char* role;
    const char* label;
    const char* status;
    const char* content;
};

} // namespace

void seedDemoLibrary(Store& store, const QString& workspaceId, const QString& userId)
{
    static constexpr DemoLibraryPage kPages[] = {
        {"ops", "Operations", nullptr, "collection", "function", nullptr, "published", ""},
        {"eng", "Engineering", nullptr, "collection", "function", nullptr, "published", ""},
        {"fin", "Finance", nullptr, "collection", "function", nullptr, "published", ""},
        {"budgets", "Budgets", "fin", "collection", nullptr, nullptr, "published", ""},
        {"q3", "Quarterly review", "budgets", nullptr, nullptr, "Report", "published", "Spend against budget, team by team.\n"},
        {"plan", "Launch plan", "ops", nullptr, nullptr, "PRD", "draft", "What ships when.\n"},
        {"onboarding", "Onboarding", "ops", "process", nullptr, nullptr, "published", "1. Accounts\n"},
        {"vendors", "Vendor list", "ops", nullptr, nullptr, nullptr, "published", "Who we buy from, and who to call there.\n"},
        {"runbook", "On-call runbook", "eng", nullptr, nullptr, "Runbook", "published", "What to check first when the pager goes off.\n"},
    };
    QHash<QString, QString> ids;
    const std::string now = toStd(isoFromMicros(nowMicros()));
    store.transaction([&] {
        for (const DemoLibraryPage& page : kPages) {
            const QString id = newUuid();
            ids.insert(QString::fromLatin1(page.key), id);
            Json row{{"id", toStd(id)},          {"title", page.title},          {"type", "markdown"},
                     {"content", page.content},  {"team_id", toStd(workspaceId)}, {"created_by", toStd(userId)},
                     {"user_id", toStd(userId)}, {"status", page.status},       {"created_at", now},
                     {"updated_at", now},
                     {"content_sha256", toStd(documentRoutesContentHash(QString::fromUtf8(page.content)))}};
            if (page.kind)
                row["kind"] = page.kind;
            if (page.role)
                row["role"] = page.role;
            if (page.label)
                row["label"] = page.label;
            if (page.parent)
                row["parent_id"] = toStd(ids.value(QString::fromLatin1(page.parent)));
            documentRoutesWrite(store, row);
            documentRoutesIndex(store, workspaceId, id);
        }
    });

    // The meetings section's nodes, with every field a meeting node carries.
    Json meetings = Json::array();
    struct DemoMeeting
    {
        const char* key;
        const char* title;
        const char* source;
        const char* app;
        const char* startedAt;
        int seconds;
        const char* status;
    };
    static constexpr DemoMeeting kMeetings[] = {
        {"demo-meeting-review", "Weekly design review", "tolvik", nullptr, "2030-03-04T09:00:00Z", 2710, "ready"},
        {"demo-meeting-customer", "Customer call", "zoom", "Zoom", "2030-03-03T15:30:00Z", 1800, "ready"},
        {"demo-meeting-hallway", "Hallway sync", "in_person", nullptr, "2030-03-02T11:00:00Z", 20, "no_speech"},
        {"demo-meeting-board", "Board recording", "upload", nullptr, "2030-03-01T08:00:00Z", 5400, "dead"},
    };
    for (const DemoMeeting& item : kMeetings) {
        meetings.push_back(Json{{"node", "meeting"},
                                {"id", std::string("meeting:") + item.key},
                                {"title", item.title},
                                {"source", item.source},
                                {"session_id", item.key},
                                {"room_id", Json()},
                                {"capture_app", item.app ? Json(item.app) : Json()},
                                {"team_id", workspaceId.toStdString()},
                                {"workspace_name", "Acme"},
                                {"started_at", item.startedAt},
                                {"ended_at", Json()},
                                {"duration_seconds", item.seconds},
                                {"transcript_doc_id", Json()},
                                {"notes_doc_id", Json()},
                                {"analysis_status", item.status},
                                {"can_delete_for_everyone", true}});
    }
    if (!store.meta(QStringLiteral("library:meetings:") + workspaceId))
        store.setMeta(QStringLiteral("library:meetings:") + workspaceId, QString::fromUtf8(dumpJson(meetings)));
}

} // namespace tolvik::devbackend
