#include "database/cache_test_support.h"
#include "database/companion/companion_cache_helper.h"
#include "database/sqlite_db.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <SQLiteCpp/Database.h>

#include <QDir>

namespace tolvik {

namespace {

WendoCompanionState companionCacheState(const char* userId, qint64 xp)
{
    WendoCompanionState state;
    state.id = state.userId = QString::fromLatin1(userId);
    state.totalXp = xp;
    return state;
}

MarketplacePack companionCacheSkin(const char* id)
{
    return MarketplacePack::fromJson(Json{{"id", id}, {"pack_type", "avatar_skin"}, {"name", id}});
}

} // namespace

class CompanionCacheTest : public test::CacheFolderTest
{
};

TEST_F(CompanionCacheTest, EachUserKeepsTheirOwnCompanionAndSkins)
{
    CompanionCacheHelper ana{QStringLiteral("ana")};
    CompanionCacheHelper bo{QStringLiteral("bo")};
    test::waitForTask(ana.saveCompanionState(companionCacheState("ana", 40)));
    test::waitForTask(ana.saveOwnedSkins({companionCacheSkin("moss"), companionCacheSkin("ember")}));
    EXPECT_FALSE(test::waitForTask(bo.getCompanionState()));
    EXPECT_TRUE(test::waitForTask(bo.getOwnedSkins()).isEmpty());

    // Saving bo's list replaces bo's alone.
    test::waitForTask(bo.saveCompanionState(companionCacheState("bo", 7)));
    test::waitForTask(bo.saveOwnedSkins({companionCacheSkin("frost")}));
    EXPECT_EQ(test::waitForTask(ana.getCompanionState())->totalXp, 40);
    EXPECT_EQ(test::waitForTask(ana.getOwnedSkins()).size(), 2);
    EXPECT_EQ(test::waitForTask(bo.getCompanionState())->totalXp, 7);
    const QList<MarketplacePack> boSkins = test::waitForTask(bo.getOwnedSkins());
    ASSERT_EQ(boSkins.size(), 1);
    EXPECT_EQ(boSkins.first().id, QStringLiteral("frost"));
}

TEST_F(CompanionCacheTest, AVersion1FileLosesTheRowsOfNoKnownOwner)
{
    CompanionCacheHelper ana{QStringLiteral("ana")};
    QDir().mkpath(databasesFolder());
    {
        SQLite::Database old(ana.databasePath().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        old.exec("CREATE TABLE companion_state (id INTEGER PRIMARY KEY DEFAULT 1, json_data TEXT NOT NULL, "
                 "updated_at TEXT NOT NULL)");
        old.exec("CREATE TABLE owned_skins (id TEXT PRIMARY KEY, json_data TEXT NOT NULL)");
        old.exec("CREATE TABLE player_profiles (id TEXT PRIMARY KEY, json_data TEXT NOT NULL, updated_at TEXT NOT NULL)");
        old.exec("INSERT INTO companion_state VALUES (1, '{\"id\": \"bo\", \"user_id\": \"bo\"}', '')");
        old.exec("INSERT INTO owned_skins VALUES ('moss', '{\"id\": \"moss\"}')");
        old.exec("PRAGMA user_version = 1");
    }
    EXPECT_FALSE(test::waitForTask(ana.getCompanionState()));
    EXPECT_TRUE(test::waitForTask(ana.getOwnedSkins()).isEmpty());
    test::waitForTask(ana.saveCompanionState(companionCacheState("ana", 3)));
    EXPECT_EQ(test::waitForTask(ana.getCompanionState())->userId, QStringLiteral("ana"));
}

// Rows damaged on disk: each is dropped (and logged), the companion reads as none rather than
// failing, and the skins beside a damaged one still show.
TEST_F(CompanionCacheTest, DamagedRowsAreDroppedAndTheRestStillRead)
{
    CompanionCacheHelper ana{QStringLiteral("ana")};
    test::waitForTask(ana.saveCompanionState(companionCacheState("ana", 40)));
    test::waitForTask(ana.saveOwnedSkins({companionCacheSkin("moss"), companionCacheSkin("ember")}));
    test::waitForTask(ana.close());
    {
        SQLite::Database file(ana.databasePath().toStdString(), SQLite::OPEN_READWRITE);
        file.exec("UPDATE companion_state SET json_data = '{\"id\": \"ana\", \"user' WHERE user_id = 'ana'");
        for (const char* damaged : {"not json", "[1, 2, 3]", "\"a text\"", "{\"id\": "})
            file.exec(std::string("INSERT INTO owned_skins VALUES ('ana', '") + damaged + "', '" + damaged + "')");
    }
    std::optional<WendoCompanionState> companion;
    EXPECT_NO_THROW(companion = test::waitForTask(ana.getCompanionState()));
    EXPECT_FALSE(companion);
    QList<MarketplacePack> skins;
    EXPECT_NO_THROW(skins = test::waitForTask(ana.getOwnedSkins()));
    QStringList ids;
    for (const MarketplacePack& skin : skins)
        ids.append(skin.id);
    ids.sort();
    EXPECT_EQ(ids, (QStringList{QStringLiteral("ember"), QStringLiteral("moss")}));

    // The next save replaces the damaged companion row.
    test::waitForTask(ana.saveCompanionState(companionCacheState("ana", 41)));
    EXPECT_EQ(test::waitForTask(ana.getCompanionState())->totalXp, 41);
}

} // namespace tolvik
