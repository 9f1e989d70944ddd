#include "widgets/chat/transcript/embed_room_cards.h"

#include "utils/json/json.h"
#include "widgets/chat/threads/thread_row_parts.h"
#include "widgets/display/collapsible_section.h"
#include "widgets/ui/controls/pressable.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

std::optional<EmbedOffer> embedTestOffer(const Json& card)
{
    const Json metadata{{"embed_card", card}};
    return EmbedOffer::fromMetadata(&metadata);
}

QStringList embedTestTexts(const QWidget& root, const QString& key)
{
    QStringList texts;
    for (const QLabel* label : root.findChildren<QLabel*>(key))
        texts << label->text();
    return texts;
}

EmbedMemoryFile embedTestFile(const char* id, const char* path)
{
    return EmbedMemoryFile{QString::fromLatin1(path), QString::fromLatin1(id)};
}

} // namespace

TEST(EmbedOfferCard, ShowsTitleFieldsAndNoteAndSkipsFieldsWithoutTextValues)
{
    EXPECT_FALSE(embedTestOffer(Json{{"kind", "offer"}, {"title", ""}}));
    EXPECT_FALSE(embedTestOffer(Json{{"kind", "quote"}, {"title", "Plan"}}));

    const std::optional<EmbedOffer> offer = embedTestOffer(
        Json{{"kind", "offer"},
             {"title", "Team plan"},
             {"fields", Json::array({Json{{"label", "Seats"}, {"value", "12"}}, Json{{"label", "Price"}, {"value", 40}},
                                     "loose", Json{{"label", "Billing"}, {"value", "Yearly"}}})},
             {"note", "Valid for 7 days"}});
    ASSERT_TRUE(offer);
    EmbedOfferCard card(*offer);
    EXPECT_EQ(embedTestTexts(card, QStringLiteral("embed_offer_title")), QStringList{QStringLiteral("Team plan")});
    EXPECT_EQ(embedTestTexts(card, QStringLiteral("embed_offer_label")),
              (QStringList{QStringLiteral("Seats"), QStringLiteral("Billing")}));
    EXPECT_EQ(embedTestTexts(card, QStringLiteral("embed_offer_value")),
              (QStringList{QStringLiteral("12"), QStringLiteral("Yearly")}));
    EXPECT_EQ(embedTestTexts(card, QStringLiteral("embed_offer_note")), QStringList{QStringLiteral("Valid for 7 days")});

    const std::optional<EmbedOffer> bare = embedTestOffer(Json{{"kind", "offer"}, {"title", "Starter"}});
    ASSERT_TRUE(bare);
    EmbedOfferCard titleOnly(*bare);
    EXPECT_EQ(titleOnly.findChildren<QLabel*>().size(), 1);
}

TEST(EmbedRecordStrip, NamesTheRecordAndShowsAChipOnlyForAStatusThatGivesOne)
{
    EmbedThreadRecord record;
    record.kind = QStringLiteral("lead");
    record.id = QStringLiteral("L-204");
    EXPECT_EQ(embedRecordTitle(record), QStringLiteral("L-204"));
    {
        EmbedRecordStrip strip(record);
        EXPECT_EQ(strip.findChild<QWidget*>(QStringLiteral("embed_record_title"))->accessibleName(),
                  QStringLiteral("L-204"));
        EXPECT_FALSE(strip.findChild<QWidget*>(QStringLiteral("embed_record_separator")));
        EXPECT_FALSE(strip.findChild<ThreadChipLabel*>());
    }
    record.label = QStringLiteral("Acme renewal");
    record.status = EmbedRecordStatus{QStringLiteral("Won"), QStringLiteral("success")};
    EmbedRecordStrip strip(record);
    EXPECT_EQ(strip.findChild<QWidget*>(QStringLiteral("embed_record_title"))->accessibleName(),
              QStringLiteral("Acme renewal"));
    ASSERT_TRUE(strip.findChild<QLabel*>(QStringLiteral("embed_record_separator")));
    ASSERT_TRUE(strip.findChild<ThreadChipLabel*>());
    EXPECT_EQ(strip.findChild<ThreadChipLabel*>()->chip().label, QStringLiteral("Won"));
}

TEST(EmbedMemorySection, LabelsFilesByOwnerInOrderAndOpensTheTappedDocument)
{
    EmbedRoomInfo info;
    info.companyName = QStringLiteral("Acme");
    info.memoryPaths = QList<EmbedMemoryFile>{embedTestFile("d1", "/memories/companies/acme/profile.md"),
                                              embedTestFile("d2", "/memories/rooms/r1/notes.md"),
                                              embedTestFile("d3", "/memories/companies/acme/pricing.md")};
    QStringList opened;
    EmbedMemorySection section(info, [&opened](const QString& id) { opened << id; });
    section.resize(320, 200);
    section.show();

    QStringList labels;
    for (const char* id : {"d1", "d2", "d3"}) {
        auto* row = section.findChild<Pressable*>(QStringLiteral("embed_memory_") + QString::fromLatin1(id));
        ASSERT_TRUE(row) << id;
        labels << row->findChild<QWidget*>(QStringLiteral("embed_memory_label"))->accessibleName();
    }
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Acme"), QStringLiteral("This room"), QStringLiteral("Acme")}));
    ASSERT_TRUE(section.findChild<CollapsibleSection*>());
    EXPECT_TRUE(section.findChild<CollapsibleSection*>()->isOpen());

    auto* second = section.findChild<Pressable*>(QStringLiteral("embed_memory_d2"));
    QTest::mouseClick(second, Qt::LeftButton, {}, second->rect().center());
    EXPECT_EQ(opened, QStringList{QStringLiteral("d2")});

    info.companyName.reset();
    EXPECT_EQ(embedMemoryLabel(info.memoryPaths->first(), info), QStringLiteral("The company"));
}

} // namespace tolvik
