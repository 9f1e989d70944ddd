#include "models/mail/external_publish_exception.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/room_access/room_suggested_people.h"
#include "providers/state/state_container.h"
#include "support/pump_until.h"
#include "support/ui/stray_windows.h"
#include "widgets/display/clamped_text.h"
#include "screens/room_info/suggested_people_section.h"
#include "widgets/sharing/person_row.h"
#include "widgets/ui/controls/small_button.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <memory>

namespace tolvik {

namespace {

SuggestedPerson suggestedSectionPerson(const QString& id, const QString& name, const QString& speaker, const QString& callId,
                              QStringList callIds = {})
{
    SuggestedPerson person;
    person.userId = id;
    person.displayName = name;
    person.speaker = speaker;
    person.callId = callId;
    person.callIds = callIds.isEmpty() ? QStringList{callId} : callIds;
    return person;
}

} // namespace

// The section over a window scope whose suggestions come from a list here;
// adding is refused by the e-mail audience service.
class SuggestedPeopleSectionTest : public ::testing::Test
{
protected:
    std::unique_ptr<StateContainer> scope(bool capture)
    {
        RoomSuggestedPeopleNotifier::Operations operations;
        operations.read = [this](QString) -> QCoro::Task<QList<SuggestedPerson>> { co_return people; };
        operations.add = [this](QString, QString userId) -> QCoro::Task<void> {
            adds.append(userId);
            throw ExternalPublishException(QStringLiteral("not_allowed"), QStringLiteral("Not in this workspace"));
            co_return;
        };
        operations.refresh = [](QString) -> QCoro::Task<void> { co_return; };
        operations.rename = [](QString, QString, QString, QString, bool) -> QCoro::Task<void> { co_return; };
        operations.dismiss = [](QString, QString) -> QCoro::Task<void> { co_return; };
        return std::make_unique<StateContainer>(
            root, std::vector<ProviderOverride>{
                      isMeetingCaptureAvailableProvider.overrideWithValue(capture),
                      roomSuggestedPeopleProvider.overrideWith([operations](StateContainer&, const QString& roomId) {
                          auto holder = std::make_unique<RoomSuggestedPeopleNotifier>(roomId, operations);
                          (void)holder->load(); // the read above finishes at once
                          return holder;
                      })});
    }
    static QStringList rowIds(QWidget& section)
    {
        QStringList ids;
        static const QRegularExpression rowName(QStringLiteral("^suggested-(?!add$|not-now$|failure$)"));
        for (QWidget* row : section.findChildren<QWidget*>(rowName))
            ids.append(row->objectName());
        return ids;
    }
    static QString detailOf(QWidget& section, const QString& userId)
    {
        auto* box = section.findChild<QWidget*>(QStringLiteral("suggested-") + userId);
        auto* row = box ? box->findChild<PersonRow*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
        auto* detail = row ? dynamic_cast<ClampedText*>(row->detailWidget()) : nullptr;
        return detail ? detail->text() : QString();
    }

    StateContainer root;
    QList<SuggestedPerson> people = {
        suggestedSectionPerson(QStringLiteral("cy"), QStringLiteral("Cy"), QStringLiteral("Speaker 2"), QStringLiteral("c1")),
        suggestedSectionPerson(QStringLiteral("dee"), QStringLiteral("Dee  Lo"), QStringLiteral(" dee lo"), QStringLiteral("c1"),
                      {QStringLiteral("c1"), QStringLiteral("c2")}),
        suggestedSectionPerson(QStringLiteral("anon"), QString(), QStringLiteral("Speaker 5"), QStringLiteral("c2")),
    };
    QStringList adds;
};

TEST_F(SuggestedPeopleSectionTest, WordsEachPersonAndFiltersByCall)
{
    auto state = scope(true);
    // Built before it is placed, as the access card builds it: it opens no window
    // of its own meanwhile, and shows once placed.
    QWidget host;
    host.setAttribute(Qt::WA_DontShowOnScreen);
    auto* column = new QVBoxLayout(&host);
    host.show();
    test::StrayWindows strays{&host};
    SuggestedPeopleSection all(*state, {QStringLiteral("r1"), std::nullopt, {}, QMargins(0, 16, 0, 0)});
    ASSERT_TRUE(test::pumpUntil([&] { return rowIds(all).size() == 3; }));
    EXPECT_TRUE(strays.taken().isEmpty()) << strays.taken().join(u',').toStdString();
    column->addWidget(&all);
    test::drainEvents();
    EXPECT_TRUE(all.isVisible());
    column->removeWidget(&all);
    all.setParent(nullptr);
    EXPECT_EQ(detailOf(all, QStringLiteral("cy")), QStringLiteral("Was on this call as \u201cSpeaker 2\u201d"));
    EXPECT_EQ(detailOf(all, QStringLiteral("dee")), QStringLiteral("On this call"));
    EXPECT_EQ(detailOf(all, QStringLiteral("anon")), QStringLiteral("Was on this call as \u201cSpeaker 5\u201d"));

    SuggestedPeopleSection onCall(*state, {QStringLiteral("r1"), QStringLiteral("c2"), {}, {}});
    EXPECT_EQ(rowIds(onCall), (QStringList{QStringLiteral("suggested-dee"), QStringLiteral("suggested-anon")}));
    SuggestedPeopleSection nobody(*state, {QStringLiteral("r1"), QStringLiteral("c9"), {}, {}});
    EXPECT_TRUE(nobody.isHidden());
}

TEST_F(SuggestedPeopleSectionTest, HiddenWithoutMeetingCapture)
{
    auto state = scope(false);
    SuggestedPeopleSection section(*state, {QStringLiteral("r1"), std::nullopt, {}, {}});
    QCoreApplication::processEvents();
    EXPECT_TRUE(section.isHidden());
    EXPECT_TRUE(rowIds(section).isEmpty());
}

TEST_F(SuggestedPeopleSectionTest, ARefusedAddShowsItsSentenceUnderThePerson)
{
    auto state = scope(true);
    bool afterAdd = false;
    SuggestedPeopleSection section(*state, {QStringLiteral("r1"), std::nullopt, [&] { afterAdd = true; }, {}});
    ASSERT_TRUE(test::pumpUntil([&] { return rowIds(section).size() == 3; }));
    auto* add = section.findChild<QWidget*>(QStringLiteral("suggested-cy"))->findChild<SmallButton*>(QStringLiteral("suggested-add"));
    ASSERT_TRUE(add);
    EXPECT_EQ(add->accessibleName(), QStringLiteral("Add Cy"));
    Q_EMIT add->tapped();
    ASSERT_TRUE(test::pumpUntil([&] { return section.findChild<ClampedText*>(QStringLiteral("suggested-failure")) != nullptr; }));
    EXPECT_EQ(section.findChild<ClampedText*>(QStringLiteral("suggested-failure"))->text(),
              QStringLiteral("Couldn't add Cy. Not in this workspace"));
    EXPECT_EQ(adds, QStringList{QStringLiteral("cy")});
    EXPECT_FALSE(afterAdd);
}

} // namespace tolvik
