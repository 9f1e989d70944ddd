#include "providers/state/keyed_notifier.h"
#include "providers/state/state.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHash>
#include <QObject>
#include <QSignalSpy>

#include <vector>

namespace tolvik {

namespace {

constexpr ChangeFields kScoreField = 1u << 0;
constexpr ChangeFields kNameField = 1u << 1;

struct Player
{
    int score = 0;
    QString name;
    bool operator==(const Player&) const = default;
};

struct Players
{
    QHash<QString, Player> byId;
    bool operator==(const Players&) const = default;
};

// A keyed holder as a feature writes one: each mutator names what differs.
class PlayersNotifier final : public KeyedStateNotifier<Players>
{
public:
    PlayersNotifier() : KeyedStateNotifier(Players{}) {}

    void put(const QString& id, Player player)
    {
        const auto old = state().byId.constFind(id);
        ChangeFields fields = 0;
        if (old == state().byId.cend()) {
            fields = kScoreField | kNameField;
        } else {
            if (old->score != player.score)
                fields |= kScoreField;
            if (old->name != player.name)
                fields |= kNameField;
        }
        if (!fields)
            return;
        Players next = state();
        next.byId.insert(id, std::move(player));
        KeyChanges changes;
        changes.note(id, fields);
        setState(std::move(next), changes);
    }
    void replaceAll(Players players) { setState(std::move(players)); }
    // In place: no copy of the held value, whose storage is then kept.
    void bump(const QString& id, int by)
    {
        KeyChanges changes;
        changes.note(id, kScoreField);
        editState([&](Players& held) {
            const auto found = held.byId.find(id);
            if (found == held.byId.end() || by == 0)
                return false;
            found->score += by;
            return true;
        }, changes);
    }
};

struct KeyedDelivery
{
    QList<KeyChanges> sets;
};

} // namespace

TEST(KeyedNotifier, ADeliveryNamesExactlyTheIdsAndFieldsThatChanged)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<QString, Player>> puts;
        QHash<QString, ChangeFields> expected;
    };
    const std::vector<Case> cases{
        {"a new id", {{"a", {1, "Ann"}}}, {{"a", kScoreField | kNameField}}},
        {"one field of one id", {{"b", {7, "Bo"}}}, {{"b", kScoreField}}},
        {"two ids, different fields", {{"b", {9, "Bo"}}, {"c", {3, "Cyd"}}}, {{"b", kScoreField}, {"c", kNameField}}},
        {"an equal value next to a real change", {{"b", {2, "Bo"}}, {"c", {4, "Cy"}}}, {{"c", kScoreField}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayersNotifier players;
        players.put("b", {2, "Bo"});
        players.put("c", {3, "Cy"});
        QObject context;
        QList<KeyChanges> seen;
        listenKeys(players, &context, kAllFields, [&](const KeyChanges& changes) { seen.append(changes); });
        batchStateUpdates([&] {
            for (const auto& [id, player] : c.puts)
                players.put(id, player);
        });
        ASSERT_EQ(seen.size(), 1);
        EXPECT_FALSE(seen[0].everything());
        EXPECT_EQ(seen[0].byId(), c.expected);
    }
}

TEST(KeyedNotifier, AnEqualValueTellsNothing)
{
    PlayersNotifier players;
    players.put("a", {1, "Ann"});
    QObject context;
    int heard = 0;
    int heardKeys = 0;
    listen(players, &context, [&](const Players&) { ++heard; });
    listenKeys(players, &context, kAllFields, [&](const KeyChanges&) { ++heardKeys; });
    players.put("a", {1, "Ann"});
    Players same = players.state();
    players.replaceAll(same);
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(heardKeys, 0);
}

TEST(KeyedNotifier, ManyUpdatesInOneTurnArriveAsOneSet)
{
    PlayersNotifier players;
    QObject context;
    QList<KeyChanges> seen;
    int wholeDeliveries = 0;
    listen(players, &context, [&](const Players&) { ++wholeDeliveries; });
    listenKeys(players, &context, kAllFields, [&](const KeyChanges& changes) { seen.append(changes); });

    holdStateUpdatesUntilNextTurn();
    for (int i = 0; i < 200; ++i)
        players.put(QStringLiteral("p%1").arg(i % 20), {i, QStringLiteral("n%1").arg(i % 20)});
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_EQ(players.pendingChanges().byId().size(), 20);
    QCoreApplication::processEvents();

    EXPECT_EQ(wholeDeliveries, 1);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].ids().size(), 20);
    EXPECT_EQ(seen[0].fieldsOf("p3"), kScoreField | kNameField);
    EXPECT_TRUE(players.pendingChanges().isEmpty());
}

TEST(KeyedNotifier, ListenersHearOnlyTheFieldsAndIdsTheyName)
{
    PlayersNotifier players;
    players.put("a", {1, "Ann"});
    players.put("b", {2, "Bo"});
    QObject context;
    QList<KeyChanges> names;
    int aScores = 0;
    listenKeys(players, &context, kNameField, [&](const KeyChanges& changes) { names.append(changes); });
    listenKey(players, &context, "a", kScoreField, [&] { ++aScores; });

    players.put("b", {5, "Bo"});   // a score of another id
    players.put("a", {1, "Anna"}); // a name of a
    players.put("a", {4, "Anna"}); // a score of a

    ASSERT_EQ(names.size(), 1);
    EXPECT_EQ(names[0].byId(), (QHash<QString, ChangeFields>{{"a", kNameField}}));
    EXPECT_EQ(aScores, 1);
}

TEST(KeyedNotifier, AReplacementThatNamesNothingTellsEverything)
{
    PlayersNotifier players;
    players.put("a", {1, "Ann"});
    QObject context;
    QList<KeyChanges> seen;
    int aHeard = 0;
    listenKeys(players, &context, kScoreField, [&](const KeyChanges& changes) { seen.append(changes); });
    listenKey(players, &context, "a", kNameField, [&] { ++aHeard; });
    Players next;
    next.byId.insert("z", {9, "Zed"});
    players.replaceAll(next);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen[0].everything());
    EXPECT_TRUE(seen[0].touches("anything", kScoreField));
    EXPECT_EQ(aHeard, 1);
}

TEST(KeyedNotifier, KeyWatchersGoStaleOnlyForTheirIdAndFields)
{
    PlayersNotifier players;
    int aDirty = 0;
    int bNameDirty = 0;
    const auto aToken = players.watchKey("a", kAllFields, [&] { ++aDirty; });
    players.watchKey("b", kNameField, [&] { ++bNameDirty; });
    EXPECT_EQ(players.keyWatcherCount(), 2);

    players.put("a", {1, "Ann"});
    players.put("b", {1, "Bo"});  // new: both fields
    players.put("b", {2, "Bo"});  // score only
    players.put("c", {1, "Cyd"}); // nobody watches c
    EXPECT_EQ(aDirty, 1);
    EXPECT_EQ(bNameDirty, 1);

    players.unwatchKey("a", aToken);
    players.put("a", {2, "Ann"});
    EXPECT_EQ(aDirty, 1);
    EXPECT_EQ(players.keyWatcherCount(), 1);
}

} // namespace tolvik

namespace tolvik {

TEST(KeyedNotifier, InPlaceEditsAreToldOnceATurnWithoutCopyingTheValue)
{
    PlayersNotifier players;
    players.put("a", {1, "Ann"});
    players.put("b", {1, "Bo"});
    QObject context;
    QList<KeyChanges> seen;
    int wholeDeliveries = 0;
    listen(players, &context, [&](const Players&) { ++wholeDeliveries; });
    listenKeys(players, &context, kAllFields, [&](const KeyChanges& changes) { seen.append(changes); });

    // A reader's copy keeps the value it took; the holder's own storage is edited from then on.
    const Players before = players.state();
    holdStateUpdatesUntilNextTurn();
    players.bump("a", 2);
    const void* storage = &players.state().byId.find("a").value();
    for (int i = 0; i < 50; ++i)
        players.bump("a", 1);
    EXPECT_EQ(&players.state().byId.find("a").value(), storage) << "later edits must not copy the value";
    players.bump("b", 0);
    players.bump("nobody", 4);
    EXPECT_TRUE(seen.isEmpty());
    QCoreApplication::processEvents();

    EXPECT_EQ(before.byId.value("a").score, 1);
    EXPECT_EQ(players.state().byId.value("a").score, 53);
    EXPECT_EQ(wholeDeliveries, 1);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].ids(), QSet<QString>{QStringLiteral("a")}) << "edits that changed nothing name nothing";

    // An edit that changes nothing tells nothing, also outside a held turn.
    players.bump("b", 0);
    EXPECT_EQ(wholeDeliveries, 1);
    players.bump("b", 1);
    EXPECT_EQ(wholeDeliveries, 2);
    EXPECT_EQ(seen.last().fieldsOf("b"), kScoreField);
}

} // namespace tolvik
