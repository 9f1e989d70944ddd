#include "support/fakes/fake_clock.h"
#include "utils/json/json.h"
#include "widgets/settings/import_trail.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

ExternalImport trailImport(const char* json)
{
    return ExternalImport::fromJson(Json::parse(json));
}

TEST(ImportTrail, ShowsProgressStoppedOrSyncedAndGuardsTheSyncAction)
{
    test::FakeClock clock; // 2024-05-01T10:00:00Z
    int syncs = 0;
    const auto onSync = [&syncs] { ++syncs; };

    ImportTrail running(QStringLiteral("Notion"), trailImport(R"({"status": "in_progress", "files_processed": 3, "file_count": 12})"),
                        false, false, onSync);
    EXPECT_EQ(running.progressCaption(), QStringLiteral("Importing 3 / 12"));
    EXPECT_EQ(running.barFill(), 0.25);
    EXPECT_EQ(running.syncButton()->accessibleName(), QStringLiteral("Sync Notion now"));
    running.syncButton()->activate();
    EXPECT_EQ(syncs, 0); // nothing starts while an import runs

    ImportTrail stopped(QStringLiteral("Notion"), trailImport(R"({"status": "failed", "files_processed": 4, "file_count": 0})"),
                        false, true, onSync);
    EXPECT_EQ(stopped.progressCaption(), QStringLiteral("Stopped 4 / 0"));
    EXPECT_EQ(stopped.barFill(), 0.0);
    EXPECT_EQ(stopped.syncButton()->accessibleName(), QStringLiteral("Retry Notion import"));
    EXPECT_FALSE(stopped.syncButton()->interactionEnabled());
    stopped.syncButton()->activate();
    EXPECT_EQ(syncs, 0);

    ImportTrail synced(QStringLiteral("GitHub"),
                       trailImport(R"({"status": "completed", "last_synced_at": "2024-05-01T09:55:00Z"})"), false,
                       false, onSync);
    EXPECT_EQ(synced.syncedCaption(), QStringLiteral("Synced 5m ago"));
    EXPECT_TRUE(synced.progressCaption().isEmpty());
    EXPECT_FALSE(synced.barFill());
    synced.syncButton()->activate();
    EXPECT_EQ(syncs, 1);

    ImportTrail unsynced(QStringLiteral("GitHub"), trailImport(R"({"status": "completed", "last_synced_at": "soon"})"),
                         false, false, onSync);
    EXPECT_TRUE(unsynced.syncedCaption().isEmpty());

    ImportTrail none(QStringLiteral("Google"), std::nullopt, true, false, onSync);
    EXPECT_TRUE(none.progressCaption().isEmpty());
    EXPECT_EQ(none.syncButton()->accessibleName(), QStringLiteral("Sync Google now"));
}

} // namespace
} // namespace tolvik
