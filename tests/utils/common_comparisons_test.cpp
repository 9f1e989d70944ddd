#include "support/common_comparisons.h"

#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QColor>
#include <QList>
#include <QString>

#include <optional>
#include <string>

namespace tolvik {
namespace {

TEST(CommonComparisons, PrintsValuesReadably)
{
    const QString left = QStringLiteral("ab");
    const QString right = QStringLiteral("cd");
    const QString loneSurrogate(QChar(0xD800));
    struct Case
    {
        const char* name;
        std::string printed;
        std::string expected;
    };
    const Case cases[] = {
        {"ascii text", testing::PrintToString(QStringLiteral("abc")), "\"abc\""},
        {"empty text", testing::PrintToString(QString()), "\"\""},
        {"quotes and controls escaped", testing::PrintToString(QStringLiteral("a\"b\n")), "\"a\\\"b\\n\""},
        {"non-ASCII text beside its bytes", testing::PrintToString(QStringLiteral("h\u00e9")),
         "\"h\\xC3\\xA9\"\n    As Text: \"h\u00e9\""},
        {"a lone surrogate by its code unit", testing::PrintToString(loneSurrogate), "u\"\\xD800\""},
        {"concatenation as its text", testing::PrintToString(left + right), "\"abcd\""},
        {"list of text", testing::PrintToString(QList<QString>{"a", "b"}), "{ \"a\", \"b\" }"},
        {"optional text", testing::PrintToString(std::optional<QString>("a")), "(\"a\")"},
        {"colour with its spec", testing::PrintToString(QColor(255, 0, 0)), "QColor(ARGB 1, 1, 0, 0)"},
        {"invalid colour", testing::PrintToString(QColor()), "QColor(Invalid)"},
        {"instant as wire time", testing::PrintToString(Instant::fromMicros(1714557600000001)),
         "2024-05-01T10:00:00.000001Z"},
        {"optional instant", testing::PrintToString(std::optional<Instant>(Instant::fromSeconds(0))),
         "(1970-01-01T00:00:00.000Z)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.printed, c.expected) << c.name;
}

// The helpers compiled once still compare as GoogleTest does and name both values on failure.
TEST(CommonComparisons, FailedExpectationsShowBothValues)
{
    const QString a = QStringLiteral("left");
    const QString b = QStringLiteral("right");
    const std::optional<QString> none;
    const Json json = {{"k", "v"}};
    const Instant start = Instant::fromSeconds(0);
    const int small = 1;
    const int large = 2;

    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(a, b), "Which is: \"right\"");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(a, b), "Which is: \"left\"");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(none, a), "Which is: (nullopt)");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(QList<QString>{a}, QList<QString>{b}), "{ \"right\" }");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(json, Json({{"k", "w"}})), R"({"k":"w"})");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(std::optional<Instant>(start), start.plusMillis(1)),
                            "Which is: (1970-01-01T00:00:00.000Z)");
    EXPECT_NONFATAL_FAILURE(EXPECT_NE(a, a), "Expected: (a) != (a), actual: \"left\" vs \"left\"");
    EXPECT_NONFATAL_FAILURE(EXPECT_GT(small, large), "actual: 1 vs 2");
    EXPECT_NONFATAL_FAILURE(EXPECT_LE(large, small), "actual: 2 vs 1");

    EXPECT_EQ(a + b, QStringLiteral("leftright"));
    EXPECT_EQ(json, Json({{"k", "v"}}));
    EXPECT_LT(small, large);
}

} // namespace
} // namespace tolvik
