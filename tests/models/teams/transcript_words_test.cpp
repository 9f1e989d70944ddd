#include "models/teams/workspace_settings_records.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(TranscriptWords, NormalisesAndKeysByLowerCase)
{
    EXPECT_EQ(TranscriptWords::normalize(QStringLiteral("  Acme \t  Corp ")), QStringLiteral("Acme Corp"));
    EXPECT_EQ(TranscriptWords::keyOf(QStringLiteral(" ACME  corp")), TranscriptWords::keyOf(QStringLiteral("acme Corp")));
    EXPECT_TRUE(TranscriptWords::normalize(QStringLiteral(" \n ")).isEmpty());
}

TEST(TranscriptWords, ReadsLenientlyAndWritesTheSameForm)
{
    const TranscriptWords read = TranscriptWords::fromJson(
        Json{{"words", {"Acme", 3, "Wendo"}}, {"automatic", "not a list"}, {"max_words", 120.7}});
    EXPECT_EQ(read.words, (QStringList{QStringLiteral("Acme"), QStringLiteral("Wendo")}));
    EXPECT_TRUE(read.automatic.isEmpty());
    EXPECT_EQ(read.maxWords, 120);
    EXPECT_EQ(TranscriptWords::fromJson(Json::object()).maxWords, 80);
    EXPECT_EQ(TranscriptWords::fromJson(read.toJson()), read);
    const TranscriptWords copied = read.copyWith({QStringLiteral("x")});
    EXPECT_EQ(copied.maxWords, 120);
    EXPECT_EQ(copied.automatic, read.automatic);
}

} // namespace
} // namespace tolvik
