#include "utils/memory/optional_text.h"

#include <gtest/gtest.h>

#include <QThread>

#include <utility>
#include <vector>

namespace tolvik {

TEST(OptionalText, AbsentEmptyAndPresentStayApartAsInStdOptional)
{
    const OptionalText absent;
    const OptionalText empty = QString();
    const OptionalText present = QStringLiteral("r1");
    EXPECT_FALSE(absent.has_value());
    EXPECT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_EQ(*present, QStringLiteral("r1"));

    // Each compares as the std::optional<QString> it stands for.
    const std::vector<std::pair<OptionalText, std::optional<QString>>> cases{
        {absent, std::nullopt}, {empty, QString()}, {present, QStringLiteral("r1")}};
    for (const auto& [left, leftStd] : cases) {
        EXPECT_EQ(left.toOptional(), leftStd);
        EXPECT_EQ(left == std::nullopt, leftStd == std::nullopt);
        EXPECT_EQ(left == QStringLiteral("r1"), leftStd == QStringLiteral("r1"));
        EXPECT_EQ(left == QLatin1String("r1"), leftStd == QLatin1String("r1"));
        EXPECT_EQ(left.value_or(QStringLiteral("none")), leftStd.value_or(QStringLiteral("none")));
        for (const auto& [right, rightStd] : cases) {
            EXPECT_EQ(left == right, leftStd == rightStd);
            EXPECT_EQ(left != right, leftStd != rightStd);
            EXPECT_EQ(left == rightStd, leftStd == rightStd);
            EXPECT_EQ(OptionalText(rightStd) == right, true);
        }
    }
    EXPECT_THROW((void)absent.value(), std::bad_optional_access);
    // An absent text takes the size of a pointer.
    EXPECT_EQ(sizeof(OptionalText), sizeof(void*));
}

TEST(OptionalText, CopiesShareUntilOneIsWritten)
{
    OptionalText first = QStringLiteral("shared");
    OptionalText second = first;
    EXPECT_TRUE(second.isSharedWith(first));

    *second = QStringLiteral("changed");
    EXPECT_FALSE(second.isSharedWith(first));
    EXPECT_EQ(*std::as_const(first), QStringLiteral("shared"));
    EXPECT_EQ(*std::as_const(second), QStringLiteral("changed"));

    second->append(u'!');
    EXPECT_EQ(*std::as_const(second), QStringLiteral("changed!"));
    second.emplace(QStringLiteral("again"));
    EXPECT_EQ(second, QStringLiteral("again"));

    OptionalText moved = std::move(second);
    EXPECT_EQ(moved, QStringLiteral("again"));
    EXPECT_EQ(first, QStringLiteral("shared"));
    first = std::nullopt;
    EXPECT_FALSE(first.has_value());
    moved.reset();
    EXPECT_FALSE(moved.has_value());
}

TEST(OptionalText, CopiesMadeAndDroppedOnOtherThreadsKeepTheText)
{
    const OptionalText source = QStringLiteral("kept");
    std::vector<QThread*> threads;
    for (int t = 0; t < 4; ++t) {
        threads.push_back(QThread::create([source] {
            for (int i = 0; i < 10000; ++i) {
                OptionalText copy = source;
                OptionalText other = copy;
                copy.reset();
            }
        }));
        threads.back()->start();
    }
    for (QThread* thread : threads) {
        thread->wait();
        delete thread;
    }
    EXPECT_EQ(source, QStringLiteral("kept"));
}

} // namespace tolvik
