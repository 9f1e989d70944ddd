#include "models/admin/server_admin.h"
#include "models/common/access_preview.h"
#include "models/common/record_json.h"
#include "models/computers/cloud_computer.h"
#include "models/imports/external_import.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(CloudComputerRecord, ReadsDefaultsAndRefusesMissingOrMistypedValues)
{
    const CloudComputer bare = CloudComputer::fromJson(Json::parse(
        R"({"computer_id": "c1", "status": "spare", "repositories": ["a/b", 3], "failure": "boom", "number": 4.8})"));
    EXPECT_EQ(bare.kind, QStringLiteral("room"));
    EXPECT_EQ(bare.repositories, QStringList{"a/b"});
    EXPECT_FALSE(bare.reason);
    EXPECT_FALSE(bare.logTail);
    EXPECT_EQ(bare.number, 4);
    EXPECT_TRUE(bare.createdAt.isEmpty());
    EXPECT_TRUE(bare.isReady());
    EXPECT_FALSE(bare.isSettingUp());
    EXPECT_TRUE(CloudComputer::fromJson(Json::parse(R"({"computer_id": "c", "status": "x", "repositories": "a/b"})"))
                    .repositories.isEmpty());

    for (const char* bad : {R"({"computer_id": "c"})", R"({"computer_id": 5, "status": "ready"})",
                            R"({"computer_id": "c", "status": "ready", "number": "4"})",
                            R"({"computer_id": "c", "status": "ready", "title": 1})",
                            R"({"computer_id": "c", "status": "ready", "failure": {"reason": 2}})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(CloudComputer::fromJson(Json::parse(bad)), RecordFormatError);
    }
}

TEST(CloudComputerRecord, SetupChecklistNeedsAStep)
{
    EXPECT_FALSE(SetupProgress::fromJson(Json::parse(R"({"step": "", "done": ["a"]})")));
    EXPECT_FALSE(SetupProgress::fromJson(Json::parse(R"({"step": 3})")));
    EXPECT_FALSE(SetupProgress::fromJson(Json::parse(R"("clone")")));
    const std::optional<SetupProgress> noneDone = SetupProgress::fromJson(Json::parse(R"({"step": "clone"})"));
    ASSERT_TRUE(noneDone);
    EXPECT_TRUE(noneDone->done.isEmpty());
    EXPECT_EQ(SetupProgress::fromJson(Json::parse(R"({"step": "b", "done": ["a", 1]})"))->done, QStringList{"a"});
}

TEST(CloudComputerRecord, WritesFailureAsAPairAndClearsItWhenSettingUp)
{
    const CloudComputer failed = CloudComputer::fromJson(Json::parse(
        R"({"computer_id": "c1", "status": "failed", "room_id": "r", "failure": {"log_tail": "oom"},
            "setup": {"step": "boot", "done": []}, "created_at": "2024"})"));
    EXPECT_FALSE(failed.reason);
    const Json written = failed.toJson();
    EXPECT_EQ(written.dump(),
              R"({"computer_id":"c1","kind":"room","room_id":"r","repository":null,"number":null,"title":null,)"
              R"("status":"failed","step":null,"setup":{"step":"boot","done":[]},"repositories":[],)"
              R"("failure":{"reason":"","log_tail":"oom"},"preview_url":null,"last_active_at":null,"created_at":"2024"})");
    const CloudComputer reread = CloudComputer::fromJson(written);
    EXPECT_EQ(reread.reason, QString());
    EXPECT_EQ(reread.logTail, QStringLiteral("oom"));

    const CloudComputer again = failed.settingUp({QStringLiteral("clone"), {QStringLiteral("boot")}});
    EXPECT_TRUE(again.isSettingUp());
    EXPECT_EQ(again.step, QStringLiteral("clone"));
    EXPECT_EQ(again.setup->done, QStringList{"boot"});
    EXPECT_FALSE(again.reason);
    EXPECT_FALSE(again.logTail);
    EXPECT_EQ(again.roomId, QStringLiteral("r"));
    EXPECT_EQ(again.toJson()["failure"], Json(nullptr));
}

TEST(CloudComputerRecord, RepositoryRules)
{
    const RepositoryPrSettings rules = RepositoryPrSettings::fromJson(Json::parse(R"({"repository": "a/b"})"));
    EXPECT_FALSE(rules.prAutoStart);
    EXPECT_EQ(rules.toJson().dump(), R"({"repository":"a/b","pr_auto_start":false,"pr_results_room_id":null})");
    EXPECT_THROW(RepositoryPrSettings::fromJson(Json::parse(R"({"repository": "a/b", "pr_auto_start": 1})")),
                 RecordFormatError);
    EXPECT_THROW(RepositoryPrSettings::fromJson(Json::parse(R"({"pr_auto_start": true})")), RecordFormatError);
}

TEST(ExternalImportRecord, ReadsIdsDefaultsAndProgress)
{
    const ExternalImport bare = ExternalImport::fromJson(Json::parse(R"({"import_id": 42})"));
    EXPECT_EQ(bare.id, QStringLiteral("42"));
    EXPECT_EQ(bare.sourceType, QStringLiteral("github"));
    EXPECT_EQ(bare.status, QStringLiteral("pending"));
    EXPECT_EQ(bare.filesProcessed, 0);
    EXPECT_EQ(bare.fileCount, 0);
    EXPECT_FALSE(bare.progress());
    EXPECT_TRUE(bare.isRunning());
    EXPECT_EQ(ExternalImport::fromJson(Json::parse(R"({"id": null, "import_id": "i"})")).id, QStringLiteral("i"));
    EXPECT_EQ(ExternalImport::fromJson(Json::parse(R"({"id": "a", "import_id": "b"})")).id, QStringLiteral("a"));

    struct Case
    {
        qint64 processed;
        qint64 count;
        std::optional<double> progress;
    };
    for (const Case& c : {Case{150, 100, 1.0}, Case{1, 4, 0.25}, Case{-5, 4, 0.0}, Case{3, 0, std::nullopt}}) {
        ExternalImport item = bare;
        item.filesProcessed = c.processed;
        item.fileCount = c.count;
        EXPECT_EQ(item.progress(), c.progress) << c.processed << "/" << c.count;
    }

    const ExternalImport synced = ExternalImport::fromJson(Json::parse(
        R"({"id": "i", "status": "completed", "last_synced_at": "2024-05-01T10:00:00Z", "files_processed": 2.9})"));
    EXPECT_TRUE(synced.isCompleted());
    EXPECT_EQ(synced.filesProcessed, 2);
    EXPECT_EQ(synced.lastSyncedAt, parseIsoStrict(u"2024-05-01T10:00:00Z"));
    EXPECT_FALSE(ExternalImport::fromJson(Json::parse(R"({"last_synced_at": "not a time"})")).lastSyncedAt);
    EXPECT_THROW(ExternalImport::fromJson(Json::parse(R"({"status": 1})")), RecordFormatError);
    EXPECT_THROW(ExternalImport::fromJson(Json::parse(R"({"file_count": "3"})")), RecordFormatError);
    EXPECT_THROW(ExternalImport::fromJson(Json::parse(R"({"last_synced_at": 3})")), RecordFormatError);
}

TEST(ServerAdminRecord, ReadsLooselyTypedGrantsAndWritesInOrder)
{
    const ServerAdmin admin = ServerAdmin::fromJson(
        Json::parse(R"({"id": 7, "is_owner": "true", "granted_at": 1714557600, "name": "Ann"})"));
    EXPECT_EQ(admin.id, QStringLiteral("7"));
    EXPECT_FALSE(admin.isOwner);
    EXPECT_FALSE(admin.grantedAt);
    EXPECT_EQ(ServerAdmin::fromJson(Json::object()).id, QStringLiteral("null"));
    EXPECT_FALSE(ServerAdmin::fromJson(Json::parse(R"({"granted_at": "later"})")).grantedAt);
    EXPECT_THROW(ServerAdmin::fromJson(Json::parse(R"({"email": 1})")), RecordFormatError);

    const ServerAdmin owner = ServerAdmin::fromJson(
        Json::parse(R"({"id": "u", "is_owner": true, "granted_at": "2024-05-01T10:00:00Z", "granted_by": "root"})"));
    EXPECT_EQ(owner.toJson().dump(),
              R"({"id":"u","name":null,"email":null,"avatar_url":null,"is_owner":true,"granted_by":"root",)"
              R"("granted_at":"2024-05-01T10:00:00.000Z"})");
    EXPECT_EQ(ServerAdmin::fromJson(owner.toJson()), owner);
}

TEST(AccessPreviewRecord, DisclosureAndPlacement)
{
    EXPECT_EQ(AccessPreview::fromJson(Json::parse(R"({"messages_becoming_visible": 2.0})")).messagesBecomingVisible, 0);
    EXPECT_EQ(AccessPreview::fromJson(Json::parse(R"({"messages_becoming_visible": 2})")).messagesBecomingVisible, 2);
    EXPECT_TRUE(AccessPreview::fromJson(Json::parse(R"({"actors_gaining_access": ["a"]})")).disclosesToAnyone());
    EXPECT_FALSE(AccessPreview::fromJson(Json::parse(R"({"actors_gaining_access": ["a"], "requires_confirmation": false})"))
                     .disclosesToAnyone());
    EXPECT_FALSE(AccessPreview::fromJson(Json::parse(R"({"actors_gaining_access": "a"})")).disclosesToAnyone());

    const AccessPreview move = AccessPreview::fromJson(Json::parse(
        R"({"actors_gaining_access": ["g"], "actors_losing_access": ["l"], "messages_becoming_visible": 3,
            "unpinned_message_ids": ["m1", "m2"], "requires_confirmation": true})"));
    const AccessPreview placement = move.asPlacement();
    EXPECT_TRUE(placement.actorsLosingAccess.isEmpty());
    EXPECT_TRUE(placement.unpinnedMessageIds.isEmpty());
    EXPECT_EQ(placement.actorsGainingAccess, QStringList{"g"});
    EXPECT_EQ(placement.messagesBecomingVisible, 3);
    EXPECT_EQ(placement.requiresConfirmation, true);
    EXPECT_EQ(move.unpinnedMessageIds.size(), 2);
}

} // namespace
} // namespace tolvik
