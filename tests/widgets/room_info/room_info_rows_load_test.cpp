#include "widgets/room_info/room_info_rows_load.h"

#include "utils/async/completer.h"
#include "utils/json/json.h"

#include <QMap>
#include <QObject>

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik {
namespace {

// A reader whose answers the test gives by hand, one pending read per key.
struct HandReader
{
    QMap<QString, Completer<RoomInfoRowsLoad::Rows>> pending;
    std::shared_ptr<const RoomInfoRowsLoad::Reader> reader()
    {
        return std::make_shared<const RoomInfoRowsLoad::Reader>([this](QString key) {
            Completer<RoomInfoRowsLoad::Rows> answer;
            pending.insert(key, answer);
            return answer.task();
        });
    }
};

TEST(RoomInfoRowsLoad, OnlyTheNewestReadIsTakenAndAFailureKeepsTheRows)
{
    QObject owner;
    HandReader hand;
    RoomInfoRowsLoad load;
    RoomInfoRowsLoad::Rows shown{Json{{"id", "kept"}}};
    int renders = 0;
    auto start = [&](const QString& key) {
        load.start(&owner, hand.reader(), key, [&](RoomInfoRowsLoad::Rows rows) { shown = std::move(rows); },
                   [&] { ++renders; }, "rows load test");
    };

    start(QStringLiteral("old"));
    start(QStringLiteral("new"));
    EXPECT_EQ(renders, 2);
    EXPECT_TRUE(load.isLoading());
    // The older answer arrives last but is moot.
    hand.pending[QStringLiteral("new")].complete(RoomInfoRowsLoad::Rows{Json{{"id", "n1"}}});
    hand.pending[QStringLiteral("old")].complete(RoomInfoRowsLoad::Rows{Json{{"id", "o1"}}});
    EXPECT_FALSE(load.isLoading());
    EXPECT_FALSE(load.failed());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]["id"], "n1");
    EXPECT_EQ(renders, 3);

    // A refused read is a failure, not an empty list: the rows stay.
    start(QStringLiteral("new"));
    hand.pending[QStringLiteral("new")].fail(std::make_exception_ptr(std::runtime_error("offline")));
    EXPECT_TRUE(load.failed());
    EXPECT_FALSE(load.isLoading());
    EXPECT_EQ(shown[0]["id"], "n1");
    load.clearFailure();
    EXPECT_FALSE(load.failed());
}

TEST(RoomInfoRowsLoad, AnAnswerAfterTheOwnerIsGoneIsDropped)
{
    HandReader hand;
    RoomInfoRowsLoad load;
    int takes = 0;
    {
        QObject owner;
        load.start(&owner, hand.reader(), QStringLiteral("k"), [&](RoomInfoRowsLoad::Rows) { ++takes; }, [] {},
                   "rows load test");
    }
    hand.pending[QStringLiteral("k")].complete(RoomInfoRowsLoad::Rows{});
    EXPECT_EQ(takes, 0);
    EXPECT_TRUE(load.isLoading());
}

} // namespace
} // namespace tolvik
