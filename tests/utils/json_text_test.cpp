#include "utils/json/json.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QList>

#include <optional>
#include <stdexcept>
#include <string>

namespace tolvik {
namespace {

// C text of every shape becomes a string value holding the text up to its first NUL.
TEST(JsonText, BuildsStringValuesFromCText)
{
    char buffer[8] = "buf";
    const char* pointer = "ptr";
    char* mutablePointer = buffer;
    const char withNul[] = "a\0b";
    struct Case
    {
        const char* name;
        Json value;
        std::string text;
    };
    const Case cases[] = {
        {"empty literal", Json(""), ""},
        {"short literal", Json("x"), "x"},
        {"long literal", Json("a longer literal of text"), "a longer literal of text"},
        {"literal with NUL", Json(withNul), "a"},
        {"char buffer", Json(buffer), "buf"},
        {"const char pointer", Json(pointer), "ptr"},
        {"char pointer", Json(mutablePointer), "buf"},
        {"UTF-8", Json("caf\xc3\xa9"), "caf\xc3\xa9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.value.is_string());
        EXPECT_EQ(c.value.get<std::string>(), c.text);
    }

    Json assigned = "x";
    EXPECT_TRUE(assigned.is_string());
    assigned = Json::array({1, 2});
    assigned = "replaced";
    EXPECT_EQ(assigned.get<std::string>(), "replaced");
}

TEST(JsonText, LiteralsInObjectsListsAndLookups)
{
    Json object;
    object["k"] = "v";
    object["nested"]["inner"] = "deep";
    EXPECT_EQ(object.dump(), R"({"k":"v","nested":{"inner":"deep"}})");

    // Braced pairs of text still make objects, and a braced list of text an array.
    EXPECT_EQ(Json({{"k", "v"}, {"n", 1}}).dump(), R"({"k":"v","n":1})");
    EXPECT_EQ(Json::array({"a", "bc"}).dump(), R"(["a","bc"])");
    EXPECT_EQ(Json({"a", "bc", "d"}).dump(), R"(["a","bc","d"])");
    EXPECT_EQ(Json({{"k", "v"}}).dump(), R"({"k":"v"})");

    object.push_back({"pushed", "text"});
    EXPECT_EQ(object.at("pushed"), Json("text"));
    EXPECT_EQ(object.value("k", "fallback"), "v");
    EXPECT_EQ(object.value("missing", "fallback"), "fallback");

    // The std::map flavour keeps nlohmann's own path.
    const nlohmann::json plain = {{"k", "v"}};
    EXPECT_EQ(plain.dump(), R"({"k":"v"})");
}

TEST(JsonText, ComparesWithCText)
{
    const Json text = "abc";
    EXPECT_TRUE(text == "abc");
    EXPECT_TRUE("abc" == text);
    EXPECT_FALSE(text == "ab");
    EXPECT_TRUE(text != "abd");
    EXPECT_TRUE(text == std::string("abc"));
    EXPECT_FALSE(Json(3) == "3");
    EXPECT_FALSE(Json() == "");
    const char* pointer = "abc";
    EXPECT_TRUE(text == pointer);
}

TEST(JsonText, NullPointerThrowsAndLeavesTheValue)
{
    const char* none = nullptr;
    EXPECT_THROW((void)Json(none), std::logic_error);
    Json kept = 5;
    EXPECT_THROW(kept = none, std::logic_error);
    EXPECT_EQ(kept, Json(5));
}

TEST(JsonPrinting, PrintsCompactText)
{
    const Json object = {{"a", 1}, {"b", "x"}, {"c", {true, nullptr, 1.5}}};
    EXPECT_EQ(testing::PrintToString(object), R"({"a":1,"b":"x","c":[true,null,1.5]})");
    EXPECT_EQ(testing::PrintToString(Json("s")), R"("s")");
    // Invalid UTF-8 is shown replaced, not thrown from inside a failure message.
    EXPECT_EQ(testing::PrintToString(Json(std::string("a\xff"))), "\"a\xef\xbf\xbd\"");
    EXPECT_EQ(testing::PrintToString(QList<Json>{Json{{"k", 1}}, Json(2)}), R"({ {"k":1}, 2 })");
    EXPECT_EQ(testing::PrintToString(std::optional<Json>(Json::array())), "([])");
}

TEST(JsonPrinting, FailedExpectationsShowBothValuesWithKeys)
{
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(Json({{"k", "v"}}), Json({{"k", "w"}})), R"({"k":"w"})");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(Json({{"k", "v"}}), Json({{"k", "w"}})), R"({"k":"v"})");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(Json({{"key", 1}}), "text"), R"({"key":1})");
}

} // namespace
} // namespace tolvik
