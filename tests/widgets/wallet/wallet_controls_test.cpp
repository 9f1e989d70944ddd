#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/teams/team_member.h"
#include "models/user/user.h"
#include "providers/wallet/wallet_failures.h"
#include "services/backend/backend_api_exception.h"
#include "utils/time/local_zone.h"
#include "widgets/sharing/search_status.h"
#include "widgets/common/keyed_list.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/wallet/currency_balances_card.h"
#include "widgets/wallet/currency_dropdown.h"
#include "widgets/wallet/format_amount.h"
#include "widgets/wallet/wallet_card.h"
#include "widgets/wallet/wallet_column_flow.h"
#include "widgets/wallet/wallet_person_picker.h"
#include "widgets/wallet/week_day_bars.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateTime>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QLabel>

namespace tolvik {
namespace {

std::vector<WeekDay> walletControlsWeek(std::initializer_list<qint64> minutes)
{
    // Monday 2031-03-03, local midnight.
    const QDateTime monday(QDate(2031, 3, 3), QTime(0, 0), localTimeZone());
    std::vector<WeekDay> days;
    int offset = 0;
    for (const qint64 m : minutes) {
        WeekDay day;
        day.date = Instant::fromMillis(monday.addDays(offset++).toMSecsSinceEpoch());
        day.minutes = m;
        days.push_back(day);
    }
    return days;
}

TeamMember walletControlsMember(const char* userId, const char* name, TeamMemberRole role = TeamMemberRole::member)
{
    TeamMember member;
    member.userId = QString::fromLatin1(userId);
    member.teamId = QStringLiteral("team-acme");
    member.role = role;
    if (name)
        member.displayName = QString::fromLatin1(name);
    return member;
}

QStringList walletControlsIds(const QList<ChatParticipant>& people)
{
    QStringList ids;
    for (const ChatParticipant& person : people)
        ids << person.id;
    return ids;
}

TEST(WeekDayBars, AnEmptyWeekShowsSevenNeutralStubs)
{
    WeekDayBars bars(walletControlsWeek({0, 0, 0, 0, 0, 0, 0}), 100, std::nullopt, true);
    ASSERT_EQ(bars.columnCount(), 7);
    const QStringList names{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(bars.column(i)->valueText(), QStringLiteral("—"));
        EXPECT_EQ(bars.column(i)->tone(), WeekDayColumn::Tone::stub);
        EXPECT_DOUBLE_EQ(bars.column(i)->barHeight(), 4.0) << "the 4 % floor of a 100 point area";
        EXPECT_EQ(bars.column(i)->weekdayText(), names.at(i));
    }
}

TEST(WeekDayBars, BarsScaleToTheLargestDayWithAFourPercentFloor)
{
    WeekDayBars bars(walletControlsWeek({600, 30, 10, 90, 0, 61, 120}), 200, std::nullopt, false);
    EXPECT_DOUBLE_EQ(bars.column(0)->barHeight(), 200.0);
    EXPECT_DOUBLE_EQ(bars.column(1)->barHeight(), 10.0) << "30 of 600 is 5 %";
    EXPECT_DOUBLE_EQ(bars.column(2)->barHeight(), 8.0) << "10 of 600 is under the 4 % floor";
    EXPECT_EQ(bars.column(1)->valueText(), QStringLiteral("30m"));
    EXPECT_EQ(bars.column(5)->valueText(), QStringLiteral("1h 1m"));
    EXPECT_EQ(bars.column(6)->valueText(), QStringLiteral("2h"));
    EXPECT_EQ(WeekDayBars::scaleOf(walletControlsWeek({0, 0})), 1);
}

TEST(WeekDayBars, ReadOnlyBarsAreHalfStrengthAndTakeNoTaps)
{
    WeekDayBars bars(walletControlsWeek({60, 0, 30}), 100, std::nullopt, false);
    QSignalSpy selected(&bars, &WeekDayBars::daySelected);
    bars.resize(300, 160);
    bars.show();
    QTest::mouseClick(bars.column(0), Qt::LeftButton);
    EXPECT_TRUE(selected.isEmpty());
    EXPECT_FALSE(bars.column(0)->isSelectable());
    EXPECT_EQ(bars.column(0)->tone(), WeekDayColumn::Tone::readOnly);
    EXPECT_NEAR(bars.column(0)->barColor().alphaF(), 0.5, 0.01);
    EXPECT_EQ(bars.column(1)->tone(), WeekDayColumn::Tone::stub);
}

TEST(WeekDayBars, ASelectableWeekMarksTheChosenDayAndTellsTaps)
{
    const std::vector<WeekDay> week = walletControlsWeek({60, 30, 0});
    // The selected day compares by calendar day: noon of Tuesday selects Tuesday.
    const Instant tuesdayNoon = week.at(1).date.plusMillis(12 * 3600 * 1000);
    WeekDayBars bars(week, 100, tuesdayNoon, true);
    EXPECT_EQ(bars.column(0)->tone(), WeekDayColumn::Tone::other);
    EXPECT_NEAR(bars.column(0)->barColor().alphaF(), 0.4, 0.01);
    EXPECT_EQ(bars.column(1)->tone(), WeekDayColumn::Tone::selected);
    EXPECT_EQ(bars.column(1)->accessibleDescription(), QStringLiteral("Selected"));
    EXPECT_TRUE(bars.column(0)->accessibleDescription().isEmpty());

    QSignalSpy selected(&bars, &WeekDayBars::daySelected);
    bars.resize(300, 160);
    bars.show();
    QTest::mouseClick(bars.column(2), Qt::LeftButton);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).value<Instant>(), week.at(2).date);
}

TEST(WeekReadFailure, ARefusalOfTheOwnerReadsTheOwnerSentenceOthersTheWeekLine)
{
    const BackendApiException owner(403, QStringLiteral("not_workspace_owner"), QStringLiteral("no"));
    EXPECT_EQ(weekReadFailure(owner),
              QStringLiteral("Only a workspace owner can see or set other people's time and rates."));
    const BackendApiException offline(std::nullopt, QStringLiteral("network_error"), QStringLiteral("offline"));
    EXPECT_EQ(weekReadFailure(offline), QStringLiteral("Couldn't load this week."));
    EXPECT_EQ(weekReadFailure(std::make_exception_ptr(std::runtime_error("boom"))),
              QStringLiteral("Couldn't load this week."));
    EXPECT_EQ(weekReadFailure(std::make_exception_ptr(owner)),
              QStringLiteral("Only a workspace owner can see or set other people's time and rates."));
}

TEST(WorkspaceRecipients, NamedNonGuestMembersMatchingTheQuery)
{
    const QList<TeamMember> members{
        walletControlsMember("u-ann", "Ann Lee"),
        walletControlsMember("u-guest", "Gus Guest", TeamMemberRole::guest),
        walletControlsMember("u-nameless", nullptr),
        walletControlsMember("u-empty", ""),
        walletControlsMember("u-bo", "Bo Lind", TeamMemberRole::owner),
        walletControlsMember("u-me", "Me Myself"),
    };
    EXPECT_EQ(walletControlsIds(workspaceRecipients(members, QString())),
              (QStringList{"u-ann", "u-bo", "u-me"}));
    EXPECT_EQ(walletControlsIds(workspaceRecipients(members, QStringLiteral("  LEE "))), QStringList{"u-ann"});
    EXPECT_EQ(walletControlsIds(workspaceRecipients(members, QStringLiteral("gus"))), QStringList{});
    const QList<ChatParticipant> one = workspaceRecipients(members, QStringLiteral("bo"));
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one.at(0).name, QStringLiteral("Bo Lind"));
    EXPECT_EQ(one.at(0).isOnline, std::optional<bool>(false));
    EXPECT_EQ(one.at(0).membershipClass, QStringLiteral("internal"));
    EXPECT_EQ(one.at(0).accessLevel, QStringLiteral("participate"));

    // With no finds the picker offers the members without the wallet's user.
    const QList<ChatParticipant> offered = walletPickerCandidates({}, members, QStringLiteral("u-me"), QString());
    EXPECT_EQ(walletControlsIds(offered), (QStringList{"u-ann", "u-bo"}));
}

TEST(WorkspaceRecipients, SearchFindsComeFirstWithoutTheUserAgentsOrOutsiders)
{
    User ann;
    ann.id = QStringLiteral("u-ann");
    ann.displayName = QStringLiteral("Ann Lee");
    User me = ann;
    me.id = QStringLiteral("u-me");
    User agent = ann;
    agent.id = QStringLiteral("u-agent");
    agent.actorKind = QStringLiteral("agent");
    User outside = ann;
    outside.id = QStringLiteral("u-out");
    outside.standing = QStringLiteral("outside");
    User member = ann;
    member.id = QStringLiteral("u-member");
    member.standing = QStringLiteral("member");
    const QList<TeamMember> members{walletControlsMember("u-bo", "Bo Lind")};
    EXPECT_EQ(walletControlsIds(walletPickerCandidates({ann, me, agent, outside, member}, members,
                                                       QStringLiteral("u-me"), QStringLiteral("an"))),
              (QStringList{"u-ann", "u-member"}));
    // Finds that are all left out fall back to the members.
    EXPECT_EQ(walletControlsIds(walletPickerCandidates({me, agent}, members, QStringLiteral("u-me"), QString())),
              QStringList{"u-bo"});
}

TEST(WalletPersonPicker, ListsCandidatesAndTellsChoicesAndChanges)
{
    WalletPersonPicker picker;
    picker.resize(400, 400);
    QSignalSpy query(&picker, &WalletPersonPicker::queryEdited);
    QSignalSpy chosen(&picker, &WalletPersonPicker::personChosen);
    QSignalSpy cleared(&picker, &WalletPersonPicker::choiceCleared);
    picker.setWorkspaceName(QStringLiteral("Acme"));
    picker.setCandidates(workspaceRecipients({walletControlsMember("u-ann", "Ann Lee"),
                                              walletControlsMember("u-bo", "Bo Lind")},
                                             QString()));
    picker.show();
    EXPECT_EQ(picker.rows()->count(), 2);
    EXPECT_FALSE(picker.showsNoMembers()) << "the member list has not loaded";

    QTest::keyClicks(picker.searchField()->editor(), QStringLiteral("b"));
    ASSERT_FALSE(query.isEmpty());
    EXPECT_EQ(query.last().at(0).toString(), QStringLiteral("b"));

    ASSERT_TRUE(QTest::qWaitFor([&] { return picker.rows()->rowForKey(QStringLiteral("u-bo")) != nullptr; }, 5000));
    auto* choose = picker.rows()->rowForKey(QStringLiteral("u-bo"))->findChild<AppInteraction*>(
        QStringLiteral("walletPickerChoose"));
    ASSERT_NE(choose, nullptr);
    choose->activate();
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).value<ChatParticipant>().id, QStringLiteral("u-bo"));

    picker.setChosen(chosen.at(0).at(0).value<ChatParticipant>());
    ASSERT_NE(picker.chosenRow(), nullptr);
    EXPECT_TRUE(picker.searchField()->isHidden() || !picker.searchField()->isVisible());
    auto* change = picker.chosenRow()->findChild<AppInteraction*>(QStringLiteral("walletPickerChange"));
    ASSERT_NE(change, nullptr);
    change->activate();
    EXPECT_EQ(cleared.count(), 1);
}

TEST(WalletPersonPicker, SaysNoMembersOnlyOnceTheyLoadedAndNothingRunsOrFailed)
{
    WalletPersonPicker picker;
    picker.setMembersLoaded(true);
    EXPECT_TRUE(picker.showsNoMembers());
    picker.setSearchState(true, false);
    EXPECT_FALSE(picker.showsNoMembers());
    EXPECT_TRUE(picker.searchStatus()->showsSpinner());
    picker.setSearchState(false, true);
    EXPECT_FALSE(picker.showsNoMembers());
    ASSERT_NE(picker.searchStatus()->retryLine(), nullptr);
}

TEST(CurrencyDropdown, AChosenKeyNotOfferedShowsNothingUntilPicked)
{
    CurrencyDropdown dropdown({QStringLiteral("credits"), QStringLiteral("knowledge")}, QStringLiteral("time"));
    QSignalSpy picked(&dropdown, &CurrencyDropdown::picked);
    EXPECT_EQ(dropdown.shownKey(), std::nullopt);
    EXPECT_EQ(dropdown.comboBox()->currentIndex(), -1);
    EXPECT_EQ(dropdown.comboBox()->itemText(0), QStringLiteral("Credits"));
    EXPECT_TRUE(picked.isEmpty());

    Q_EMIT dropdown.comboBox()->activated(1);
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.at(0).at(0).toString(), QStringLiteral("knowledge"));

    dropdown.setOptions({QStringLiteral("credits"), QStringLiteral("knowledge")}, QStringLiteral("credits"));
    EXPECT_EQ(dropdown.shownKey(), std::optional<QString>(QStringLiteral("credits")));
    EXPECT_EQ(picked.count(), 1) << "showing a key is no pick";

    CurrencyDropdown labelled({QStringLiteral("credits")}, std::nullopt, QStringLiteral("Currency"));
    ASSERT_NE(labelled.field(), nullptr);
}

TEST(WalletCard, ATintChangesOnlyTheFill)
{
    WalletCard plain;
    WalletCard tinted(nullptr, QColor(255, 0, 0));
    EXPECT_EQ(plain.borderColor(), tinted.borderColor());
    EXPECT_NE(plain.fillColor(), tinted.fillColor());
    EXPECT_NEAR(plain.fillColor().alphaF(), 0.3 * 1.0, 0.02);
    // 3 % of red over the fill moves the red channel up, the others down.
    EXPECT_GT(tinted.fillColor().redF(), plain.fillColor().redF());
    EXPECT_NEAR(tinted.fillColor().alphaF(), plain.fillColor().alphaF() + 0.03 * (1 - plain.fillColor().alphaF()), 0.01);
    EXPECT_EQ(plain.column()->contentsMargins(), QMargins(12, 12, 12, 12));
}

TEST(FormatAmount, GroupsByTheDefaultLocale)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    EXPECT_EQ(formatAmount(1234567), QStringLiteral("1,234,567"));
    EXPECT_EQ(formatAmount(999), QStringLiteral("999"));
    QLocale::setDefault(before);
}

TEST(CurrencyBalancesCard, ShowsEveryFixedCurrencyWithZeroForTheMissing)
{
    CurrencyBalancesCard card;
    EXPECT_EQ(card.shows(), CurrencyBalancesCard::Shows::loading);
    card.setBalances(CurrencyAmounts{{QStringLiteral("credits"), 1500}, {QStringLiteral("gov:acme"), 3}});
    ASSERT_NE(card.tiles(), nullptr);
    const QList<QWidget*>& tiles = card.tiles()->tiles();
    ASSERT_EQ(tiles.size(), 6) << "tokens are not shown here";
    const QStringList keys{"time", "knowledge", "gratification", "credits", "tokens", "influence"};
    for (int i = 0; i < 6; ++i) {
        auto* tile = static_cast<CurrencyBalanceTile*>(tiles.at(i));
        EXPECT_EQ(tile->key(), keys.at(i));
        EXPECT_EQ(tile->amountText(), i == 3 ? QStringLiteral("1500") : QStringLiteral("0")) << "no grouping";
    }
    card.setFailure(QStringLiteral("offline"));
    EXPECT_EQ(card.shows(), CurrencyBalancesCard::Shows::failure);
    auto* failure = card.findChild<QLabel*>(QStringLiteral("currency-balances-failure"));
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->text(), QStringLiteral("Could not load currencies: offline"));
}

TEST(CurrencyBalancesCard, NarrowWindowsDropTheNamesForATooltip)
{
    QWidget window;
    window.resize(500, 400);
    auto* column = new QVBoxLayout(&window);
    auto* card = new CurrencyBalancesCard;
    column->addWidget(card);
    card->setBalances(CurrencyAmounts{{QStringLiteral("time"), 7}});
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->isNarrow(); }, 5000));
    auto* tile = static_cast<CurrencyBalanceTile*>(card->tiles()->tiles().at(0));
    EXPECT_TRUE(tile->nameText().isEmpty());
    EXPECT_EQ(tile->toolTip(), QStringLiteral("Time: 7"));

    window.resize(900, 400);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card->isNarrow(); }, 5000));
    tile = static_cast<CurrencyBalanceTile*>(card->tiles()->tiles().at(0));
    EXPECT_EQ(tile->nameText(), QStringLiteral("Time"));
    EXPECT_TRUE(tile->toolTip().isEmpty());
}

} // namespace
} // namespace tolvik
