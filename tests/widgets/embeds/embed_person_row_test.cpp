#include "widgets/embeds/embed_person_row.h"

#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QLabel>

namespace tolvik {

TEST(EmbedPersonRow, BadgesFollowTheirOrderAndOnlyTheirConditions)
{
    struct Case
    {
        Json json;
        QStringList marks;
    };
    const Case cases[] = {
        {Json{{"linked", true}, {"blocked_at", "2026-01-01T00:00:00Z"}},
         {QStringLiteral("Tolvik account linked"), QStringLiteral("Blocked")}},
        {Json{{"is_preview", true}, {"by_email", true}, {"email_shared", true}},
         {QStringLiteral("Preview"), QStringLiteral("By email"), QStringLiteral("Shared address")}},
        {Json{{"linked", "true"}, {"blocked_at", nullptr}}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(embedPersonMarks(EmbedEndUser::fromJson(c.json)), c.marks) << c.json.dump();
}

TEST(EmbedPersonRow, ANamelessPersonShowsTheExternalIdAloneAndNoBadDate)
{
    const EmbedPersonRow bare(EmbedEndUser::fromJson(Json{{"external_user_id", "ext-9"}, {"created_at", "soon"}}));
    EXPECT_EQ(bare.nameLabel()->text(), QStringLiteral("ext-9"));
    EXPECT_FALSE(bare.detailLabel()) << "no second line without a name or company";
    EXPECT_FALSE(bare.dateLabel()) << "an unreadable time shows no date";

    const EmbedPersonRow named(EmbedEndUser::fromJson(Json{{"external_user_id", "ext-9"}, {"display_name", "Ada"},
                                                           {"company_name", "Acme"},
                                                           {"created_at", "2026-03-04T10:00:00Z"}}));
    EXPECT_EQ(named.nameLabel()->text(), QStringLiteral("Ada"));
    ASSERT_TRUE(named.detailLabel());
    EXPECT_EQ(named.detailLabel()->text(), QStringLiteral("Acme \u00b7 ext-9"));
    EXPECT_TRUE(named.dateLabel());
}

} // namespace tolvik
