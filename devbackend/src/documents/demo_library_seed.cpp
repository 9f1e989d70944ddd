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
        {"q3", "Quarterly review", "budgets", nullptr, nullptr, "Report", "published", "# Quarterly review\n"},
        {"plan", "Launch plan", "ops", nullptr, nullptr, "PRD", "draft", "# Launch plan\n\nWhat ships when.\n"},
        {"onboarding", "Onboarding", "ops", "process", nullptr, nullptr, "published", "# Onboarding\n\n1. Accounts\n"},
        {"vendors", "Vendor list", "ops", nullptr, nullptr, nullptr, "published", "# Vendor list\n"},
        {"runbook", "On-call runbook", "eng", nullptr, nullptr, "Runbook", "published", "# On-call runbook\n"},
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
}

} // namespace tolvik::devbackend
