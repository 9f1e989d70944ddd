#include "core/text/held_order.h"

#include <gtest/gtest.h>

#include <QList>

namespace tolvik {
namespace {

struct HeldRow
{
    QString id;
    int payload = 0;
};

QStringList heldIdsOf(const std::vector<HeldRow>& rows)
{
    QStringList ids;
    for (const auto& row : rows)
        ids.append(row.id);
    return ids;
}

std::vector<HeldRow> heldRows(const QStringList& ids)
{
    std::vector<HeldRow> rows;
    int payload = 0;
    for (const QString& id : ids)
        rows.push_back({id, payload++});
    return rows;
}

} // namespace

TEST(HoldOrder, KeepsHeldPositionsAndPutsNewItemsBelow)
{
    const auto idOf = [](const HeldRow& row) { return row.id; };
    const QStringList fresh = {QStringLiteral("new1"), QStringLiteral("c"), QStringLiteral("b"),
                               QStringLiteral("new2"), QStringLiteral("a")};
    const std::vector<HeldRow> items = heldRows(fresh);
    struct Case
    {
        const char* name;
        std::optional<QStringList> held;
        QStringList expected;
    };
    const Case cases[] = {
        {"no held order", std::nullopt, fresh},
        {"an empty held order", QStringList{}, fresh},
        {"held first stays first, new ones follow in fresh order",
         QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("new1"),
          QStringLiteral("new2")}},
        {"held ids of vanished items are skipped",
         QStringList{QStringLiteral("gone"), QStringLiteral("b"), QStringLiteral("x"), QStringLiteral("a")},
         {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("new1"), QStringLiteral("c"),
          QStringLiteral("new2")}},
        {"a later duplicate takes the later position",
         QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a")},
         {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("new1"), QStringLiteral("c"),
          QStringLiteral("new2")}},
    };
    for (const auto& c : cases) {
        const std::vector<HeldRow> shown = holdOrder(items, c.held, idOf);
        EXPECT_EQ(heldIdsOf(shown), c.expected) << c.name;
    }
    // The inputs are untouched and each item travels whole.
    EXPECT_EQ(heldIdsOf(items), fresh);
    const auto shown = holdOrder(items, QStringList{QStringLiteral("a")}, idOf);
    EXPECT_EQ(shown.front().payload, 4);
}

TEST(HoldOrder, WorksOnQtListsAndDuplicateItemIds)
{
    const QList<QString> items = {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("x")};
    const QList<QString> shown = holdOrder(items, QStringList{QStringLiteral("y")}, [](const QString& s) { return s; });
    EXPECT_EQ(shown, (QList<QString>{QStringLiteral("y"), QStringLiteral("x"), QStringLiteral("x")}));
}

} // namespace tolvik
