#include "models/common/record_json.h"
#include "models/connectors/whatsapp_chat_sections.h"
#include "models/connectors/whatsapp_records.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

WhatsAppChatRow whatsAppRow(const char* jid, const char* name, bool group = false, bool synced = false)
{
    return WhatsAppChatRow{QString::fromLatin1(jid), QString::fromUtf8(name), group, std::nullopt, synced};
}

QStringList whatsAppKeys(const QList<WhatsAppListItem>& items)
{
    QStringList keys;
    for (const WhatsAppListItem& item : items)
        keys.append(item.kind == WhatsAppListItemKind::header ? item.headerText() : item.key());
    return keys;
}

TEST(WhatsAppRecordsTest, SelectionJsonLeavesOutAnAbsentNameAndKeepsItsOrder)
{
    const WhatsAppChatSelection bare{QStringLiteral("4670@s.whatsapp.net"), QStringLiteral("approved"), std::nullopt,
                                     false};
    EXPECT_EQ(bare.toJson().dump(), R"({"jid":"4670@s.whatsapp.net","status":"approved","is_group":false})");
    // An empty name is a name: only an absent one is left out.
    const WhatsAppChatSelection named{QStringLiteral("1203@g.us"), QStringLiteral("rejected"), QString(), true};
    EXPECT_EQ(named.toJson().dump(), R"({"jid":"1203@g.us","status":"rejected","display_name":"","is_group":true})");
}

TEST(WhatsAppRecordsTest, OnlyAnExactActiveStatusIsPaired)
{
    struct Case
    {
        const char* data;
        bool connected;
    };
    const Case cases[] = {
        {R"({"status":"active"})", true},
        {R"({"status":"ACTIVE"})", false},
        {R"({"status":"connected"})", false},
        {R"({"status":null})", false},
        {R"({})", false},
        {R"({"status":1})", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WhatsAppConnectionState::fromStatus(Json::parse(c.data)).connected, c.connected) << c.data;

    const WhatsAppConnectionState bare = WhatsAppConnectionState::fromStatus(Json::parse(R"({"status":"active"})"));
    EXPECT_FALSE(bare.ownJid);
    EXPECT_FALSE(bare.pushName);
    const WhatsAppConnectionState named = WhatsAppConnectionState::fromStatus(
        Json::parse(R"({"status":"active","own_jid":"4670@s.whatsapp.net","push_name":"Ada"})"));
    EXPECT_EQ(named.ownJid, QStringLiteral("4670@s.whatsapp.net"));
    EXPECT_EQ(named.pushName, QStringLiteral("Ada"));
    EXPECT_EQ(WhatsAppConnectionState::fromStatus(Json::parse(R"({"status":"gone","own_jid":"x"})")),
              WhatsAppConnectionState::notConnected());
    EXPECT_THROW(WhatsAppConnectionState::fromStatus(Json::parse(R"({"status":"active","own_jid":5})")),
                 RecordFormatError);
}

TEST(WhatsAppChatSectionsTest, SearchMatchesNameOrIdIgnoringCaseAndBlanksWithTickedRowsFirst)
{
    const QList<WhatsAppChatRow> rows{whatsAppRow("111@s.whatsapp.net", "Bob"),
                                      whatsAppRow("222@g.us", "Family", true),
                                      whatsAppRow("333@s.whatsapp.net", "Ada Lovelace", false, true),
                                      whatsAppRow("444@s.whatsapp.net", "")};
    struct Case
    {
        const char* query;
        QStringList jids;
    };
    const Case cases[] = {
        {"", {"333@s.whatsapp.net", "111@s.whatsapp.net", "222@g.us", "444@s.whatsapp.net"}},
        {"   ", {"333@s.whatsapp.net", "111@s.whatsapp.net", "222@g.us", "444@s.whatsapp.net"}},
        {"  fAMily ", {"222@g.us"}},
        {"G.US", {"222@g.us"}},
        {"444", {"444@s.whatsapp.net"}},
        {"lovelace", {"333@s.whatsapp.net"}},
        {"nobody", {}},
    };
    for (const Case& c : cases) {
        QStringList got;
        for (const WhatsAppChatRow& row : whatsAppFilteredChats(rows, QString::fromLatin1(c.query), {}))
            got.append(row.jid);
        EXPECT_EQ(got, c.jids) << c.query;
    }
    // A pending row counts as ticked.
    const QList<WhatsAppChatRow> pendingFirst =
        whatsAppFilteredChats(rows, {}, QSet<QString>{QStringLiteral("444@s.whatsapp.net")});
    EXPECT_EQ(pendingFirst.at(0).jid, QStringLiteral("333@s.whatsapp.net"));
    EXPECT_EQ(pendingFirst.at(1).jid, QStringLiteral("444@s.whatsapp.net"));
}

TEST(WhatsAppChatSectionsTest, SectionsTakeHeadersOnlyWithRowsAndGapsOnlyBetweenThem)
{
    const WhatsAppChatRow direct = whatsAppRow("d@s", "Dee");
    const WhatsAppChatRow group = whatsAppRow("g@g.us", "Gee", true);
    const WhatsAppChatRow synced = whatsAppRow("s@s", "Ess", false, true);
    struct Case
    {
        QList<WhatsAppChatRow> shown;
        QSet<QString> pending;
        QStringList keys;
    };
    const Case cases[] = {
        {{synced, direct, group}, {}, {"SYNCED · 1", "c:s@s", "s:1", "DIRECT MESSAGES · 1", "c:d@s", "s:2", "GROUPS · 1", "c:g@g.us"}},
        {{synced, group}, {}, {"SYNCED · 1", "c:s@s", "s:1", "GROUPS · 1", "c:g@g.us"}},
        {{direct, group}, {}, {"DIRECT MESSAGES · 1", "c:d@s", "s:1", "GROUPS · 1", "c:g@g.us"}},
        {{synced, direct}, {}, {"SYNCED · 1", "c:s@s", "s:1", "DIRECT MESSAGES · 1", "c:d@s"}},
        {{group}, {}, {"GROUPS · 1", "c:g@g.us"}},
        {{}, {}, {}},
        // Ticking an unsynced group moves it into SYNCED.
        {{group, direct}, {QStringLiteral("g@g.us")}, {"SYNCED · 1", "c:g@g.us", "s:1", "DIRECT MESSAGES · 1", "c:d@s"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(whatsAppKeys(whatsAppSectionItems(c.shown, c.pending)), c.keys) << c.keys.join(u'|').toStdString();
}

TEST(WhatsAppChatSectionsTest, CountsAndPluralTexts)
{
    const WhatsAppChatCounts counts = whatsAppChatCounts(
        {whatsAppRow("a", "A"), whatsAppRow("b", "B", true, true), whatsAppRow("c", "C", true), whatsAppRow("d", "D", false, true)});
    EXPECT_EQ(counts.groups, 2);
    EXPECT_EQ(counts.others, 2);
    EXPECT_EQ(counts.synced, 2);
    EXPECT_EQ(whatsAppSyncButtonText(1), QStringLiteral("Sync 1 chat"));
    EXPECT_EQ(whatsAppSyncButtonText(2), QStringLiteral("Sync 2 chats"));
    EXPECT_EQ(whatsAppSyncDialogTitle(1), QStringLiteral("Sync 1 WhatsApp chat?"));
    EXPECT_EQ(whatsAppSyncDialogTitle(3), QStringLiteral("Sync 3 WhatsApp chats?"));
}

} // namespace
} // namespace tolvik
