#include "utils/memory/optional_box.h"

#include "models/chat/messages/chat_message.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <utility>
#include <vector>

namespace tolvik {

TEST(OptionalBox, ComparesAndReadsAsTheStdOptionalItStandsFor)
{
    using Box = OptionalBox<QStringList>;
    const QStringList two{QStringLiteral("a"), QStringLiteral("b")};
    const std::vector<std::optional<QStringList>> values{std::nullopt, QStringList(), two};
    for (const std::optional<QStringList>& leftStd : values) {
        const Box left = leftStd;
        EXPECT_EQ(left.has_value(), leftStd.has_value());
        EXPECT_EQ(left.toOptional(), leftStd);
        EXPECT_EQ(left == std::nullopt, leftStd == std::nullopt);
        EXPECT_EQ(left == two, leftStd == two);
        EXPECT_EQ(left.value_or(QStringList{QStringLiteral("none")}), leftStd.value_or(QStringList{QStringLiteral("none")}));
        for (const std::optional<QStringList>& rightStd : values) {
            EXPECT_EQ(left == Box(rightStd), leftStd == rightStd);
            EXPECT_EQ(left == rightStd, leftStd == rightStd);
        }
    }
    EXPECT_THROW((void)Box().value(), std::bad_optional_access);
    // Absent or present, a field costs one pointer in the record that holds it.
    static_assert(sizeof(OptionalBox<AIMessageContent>) == sizeof(void*));
}

TEST(OptionalBox, CopiesShareUntilOneIsWritten)
{
    OptionalBox<QStringList> first = QStringList{QStringLiteral("shared")};
    OptionalBox<QStringList> second = first;
    EXPECT_TRUE(second.isSharedWith(first));

    second->append(QStringLiteral("more"));
    EXPECT_FALSE(second.isSharedWith(first));
    EXPECT_EQ(*std::as_const(first), QStringList{QStringLiteral("shared")});
    EXPECT_EQ(std::as_const(second)->size(), 2);

    second.emplace(QStringList{QStringLiteral("again")});
    OptionalBox<QStringList> moved = std::move(second);
    EXPECT_EQ(moved, QStringList{QStringLiteral("again")});
    EXPECT_FALSE(second.has_value());
    first = std::nullopt;
    EXPECT_FALSE(first.has_value());

    // Empty lists share one box; writing to one gives it its own.
    OptionalBox<QStringList> none = QStringList();
    OptionalBox<QStringList> alsoNone = std::optional<QStringList>(QStringList());
    EXPECT_TRUE(none.isSharedWith(alsoNone));
    none->append(QStringLiteral("x"));
    EXPECT_EQ(none, QStringList{QStringLiteral("x")});
    EXPECT_EQ(alsoNone, QStringList());
    EXPECT_EQ(OptionalBox<QStringList>(QStringList()), QStringList());
}

// A message's boxed fields travel with its copies, and a change to a copy's
// list leaves the original as it was.
TEST(OptionalBox, AMessageCopyWrittenLeavesTheOriginal)
{
    ChatMessage original;
    original.id = QStringLiteral("m1");
    original.privateTo = QStringList{QStringLiteral("u1")};
    ChatMessage copy = original;
    EXPECT_EQ(copy, original);
    copy.privateTo->append(QStringLiteral("u2"));
    EXPECT_EQ(*std::as_const(original).privateTo, QStringList{QStringLiteral("u1")});
    EXPECT_FALSE(copy == original);
    copy.privateTo.reset();
    EXPECT_FALSE(copy.privateTo.has_value());
    EXPECT_TRUE(original.privateTo.has_value());
}

} // namespace tolvik
