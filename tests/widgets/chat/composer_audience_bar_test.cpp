#include "widgets/chat/composer/composer_audience_bar.h"

#include "api_context.h"
#include "core/config/app_constants.h"
#include "services/http/http_transport.h"
#include "services/mail/mail_audience_service.h"
#include "store.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "screens/chat/composer/composer_audience_controls.h"
#include "widgets/chat/composer/composer_audience_picker.h"
#include "widgets/chat/composer/composer_status_trigger.h"
#include "widgets/pickers/option_picker.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

namespace tolvik::test {
namespace {

struct FromReport
{
    std::optional<FromAddressOutcome> outcome;
    std::optional<QString> addressId;
    bool operator==(const FromReport&) const = default;
};

// Ann manages "desk@acme.io" on the mail room, which has a guest; the plain room has none.
class ComposerAudienceBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({QStringLiteral("127.0.0.1")});
        ann = backend.createAccount(QStringLiteral("ann@example.com"), QStringLiteral("Ann"));
        mailRoom = backend->createRoom(QStringLiteral("group"), QStringLiteral("Deals"), QString(), ann.userId, {ann.userId});
        plainRoom = backend->createRoom(QStringLiteral("group"), QStringLiteral("Plain"), QString(), ann.userId, {ann.userId});
        addAddress(QStringLiteral("addr-1"), QStringLiteral("desk@acme.io"), QStringLiteral("Desk"));
        const QString token = ann.accessToken;
        MailAudienceService::Options options;
        options.token = [token] { return std::optional<QString>(token); };
        mail = std::make_unique<MailAudienceService>(options);
        waitForTask(mail->addGuests(mailRoom, GuestSeating{{}, {QStringLiteral("gus@out.io")}, {}, true, {}}));
        backend->clearRequestLog();
        bar = std::make_unique<ComposerAudienceBar>(composerAddressLoader(RoomAudienceCalls(nullptr, mail.get())));
        QObject::connect(bar.get(), &ComposerAudienceBar::fromChanged,
                         [this](std::optional<FromAddressOutcome> outcome, std::optional<QString> id) {
                             reports.append({outcome, id});
                         });
    }
    void TearDown() override
    {
        bar.reset();
        drainEvents();
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    void addAddress(const QString& id, const QString& address, const QString& name)
    {
        devbackend::standInPutMailAddress(
            backend->store(), Json{{"address_id", id.toStdString()}, {"address", address.toStdString()},
                                   {"display_name", name.toStdString()},
                                   {"managers", Json::array({ann.userId.toStdString()})},
                                   {"room_ids", Json::array({mailRoom.toStdString()})}});
    }

    ComposerAudienceBar::Inputs external(const QString& room) const
    {
        ComposerAudienceBar::Inputs inputs;
        inputs.roomId = room;
        inputs.effective = ComposerAudience::external;
        return inputs;
    }

    QString addressesPath(const QString& room) const
    {
        return QStringLiteral("/api/v1/chat/rooms/") + room + QStringLiteral("/send-addresses");
    }
    qsizetype asked(const QString& room) { return backend->requestsTo(addressesPath(room), "GET").size(); }
    void settle()
    {
        ASSERT_TRUE(pumpUntil([this] {
            clock.advanceMs(100);
            return !bar->isLoading();
        }));
        drainEvents();
    }

    FakeClock clock;
    DevBackendFixture backend;
    DevBackendAccount ann;
    QString mailRoom, plainRoom;
    std::unique_ptr<MailAudienceService> mail;
    std::unique_ptr<ComposerAudienceBar> bar;
    QList<FromReport> reports;
};

TEST_F(ComposerAudienceBarTest, OneManagedAddressIsChosenAndARoomWithoutGuestsNeedsNoEmail)
{
    bar->setInputs(external(mailRoom));
    EXPECT_FALSE(bar->isLoading()); // scheduled after the current frame
    ASSERT_TRUE(pumpUntil([this] { return bar->isLoading() || bar->resolution(); }));
    if (bar->isLoading()) {
        EXPECT_EQ(bar->fromLineText(), QStringLiteral("Checking which address you can send from..."));
    }
    settle();
    EXPECT_EQ(reports, (QList<FromReport>{{FromAddressOutcome::resolved, QStringLiteral("addr-1")}}));
    EXPECT_EQ(bar->chosenAddressId(), QStringLiteral("addr-1"));
    ASSERT_TRUE(bar->addressMenu());
    EXPECT_EQ(bar->addressMenu()->shownText(), QStringLiteral("Desk <desk@acme.io>"));
    EXPECT_EQ(asked(mailRoom), 1);

    // Another room: everything goes, none and none are reported, and that room is asked for.
    bar->setInputs(external(plainRoom));
    EXPECT_EQ(reports.last(), (FromReport{std::nullopt, std::nullopt}));
    EXPECT_FALSE(bar->resolution());
    ASSERT_TRUE(pumpUntil([this] { return asked(plainRoom) == 1; }));
    settle();
    EXPECT_EQ(bar->fromLineText(), QStringLiteral("Delivered in Tolvik - no email will be sent."));
    EXPECT_EQ(reports.last(), (FromReport{FromAddressOutcome::notRequired, std::nullopt}));
    // The same room again asks nothing more.
    bar->setInputs(external(plainRoom));
    drainEvents();
    EXPECT_EQ(asked(plainRoom), 1);
}

TEST_F(ComposerAudienceBarTest, ALateResultForTheRoomItLeftChangesNothingAndTheNewRoomGetsItsOwn)
{
    devbackend::ScriptedAnswer slow = devbackend::ScriptedAnswer::json(
        200, Json{{"outcome", "resolved"}, {"eligible", Json::array({{{"address_id", "addr-1"}, {"address", "desk@acme.io"}}})},
                  {"chosen", {{"address_id", "addr-1"}, {"address", "desk@acme.io"}}}, {"to", Json::array()},
                  {"requires_email", true}});
    slow.delayMs = 1000;
    backend->overrideRoute("GET", addressesPath(mailRoom), slow);
    bar->setInputs(external(mailRoom));
    ASSERT_TRUE(pumpUntil([this] { return asked(mailRoom) == 1; }));

    bar->setInputs(external(plainRoom));
    EXPECT_EQ(reports, (QList<FromReport>{{std::nullopt, std::nullopt}}));
    EXPECT_TRUE(bar->isLoading()); // the first room's answer is still on its way
    EXPECT_EQ(asked(plainRoom), 0);

    ASSERT_TRUE(pumpUntil([this] {
        clock.advanceMs(100);
        return asked(plainRoom) == 1;
    }));
    settle();
    EXPECT_EQ(bar->resolvedForRoom(), plainRoom);
    ASSERT_TRUE(bar->resolution());
    EXPECT_EQ(bar->resolution()->outcome, FromAddressOutcome::notRequired);
    EXPECT_FALSE(bar->chosenAddressId());
    // Never the first room's address.
    for (const FromReport& report : std::as_const(reports))
        EXPECT_NE(report.addressId, QStringLiteral("addr-1"));
    EXPECT_EQ(reports.last(), (FromReport{FromAddressOutcome::notRequired, std::nullopt}));
}

TEST_F(ComposerAudienceBarTest, AFailedResolutionOffersRetryAndAChoiceWaitsForTheUser)
{
    addAddress(QStringLiteral("addr-2"), QStringLiteral("sales@acme.io"), QString());
    // Every attempt dropped: the transport asks a dropped GET again before it gives up.
    devbackend::ScriptedAnswer dropped;
    dropped.dropConnection = true;
    dropped.times = 0;
    backend->overrideRoute("GET", addressesPath(mailRoom), dropped);
    bar->setInputs(external(mailRoom));
    ASSERT_TRUE(pumpUntil([this] { return asked(mailRoom) >= 1; }));
    settle();
    EXPECT_EQ(bar->errorText(), QStringLiteral("Could not load your sending addresses."));
    EXPECT_EQ(reports.last(), (FromReport{std::nullopt, std::nullopt}));
    ASSERT_TRUE(bar->retryButton());

    backend->clearOverrides();
    const qsizetype before = asked(mailRoom);
    bar->retryButton()->click();
    ASSERT_TRUE(pumpUntil([this, before] { return asked(mailRoom) == before + 1; }));
    settle();
    EXPECT_FALSE(bar->errorText());
    ASSERT_TRUE(bar->resolution());
    EXPECT_EQ(bar->resolution()->outcome, FromAddressOutcome::choiceRequired);
    EXPECT_EQ(reports.last(), (FromReport{FromAddressOutcome::choiceRequired, std::nullopt}));
    ASSERT_TRUE(bar->addressMenu());
    EXPECT_EQ(bar->addressMenu()->shownText(), QStringLiteral("Choose an address"));
    ASSERT_EQ(bar->addressMenu()->options().size(), 2);
    EXPECT_EQ(bar->addressMenu()->options()[1].displayName, QStringLiteral("sales@acme.io"));

    bar->selectAddress(bar->resolution()->eligible[1]);
    EXPECT_EQ(reports.last(), (FromReport{FromAddressOutcome::choiceRequired, QStringLiteral("addr-2")}));
    EXPECT_EQ(bar->addressMenu()->shownText(), QStringLiteral("sales@acme.io"));
}

TEST_F(ComposerAudienceBarTest, BlockedSourcesAndInternalAudiencesAskNothing)
{
    ComposerAudienceBar::Inputs blocked = external(mailRoom);
    blocked.mailAttachmentsBlocked = true;
    bar->setInputs(blocked);
    ComposerAudienceBar::Inputs internal = external(plainRoom);
    internal.effective = ComposerAudience::internal;
    bar->setInputs(internal);
    EXPECT_FALSE(bar->showsContent());
    drainEvents();
    EXPECT_TRUE(backend->requestLog().isEmpty());

    // A room's own subject replaces the field.
    ComposerAudienceBar::Inputs subject = external(mailRoom);
    subject.mailSubject = QStringLiteral("Re: Deals");
    bar->setInputs(subject);
    EXPECT_TRUE(bar->subjectField()->isHidden());
}

TEST(ComposerAudiencePickerTest, LabelsAndSentencesFollowTheAudienceAndTheRoom)
{
    using Picker = ComposerAudiencePicker;
    const ComposerEmbedNames embed{QStringLiteral("Acme"), QStringLiteral("your team")};
    EXPECT_EQ(Picker::label(ComposerAudience::private_, std::nullopt), QStringLiteral("Private"));
    EXPECT_EQ(Picker::label(ComposerAudience::internal, embed), QStringLiteral("Only your team"));
    EXPECT_EQ(Picker::label(ComposerAudience::external, embed), QStringLiteral("To Acme"));

    struct Case
    {
        ComposerAudience effective;
        ComposerAudience roomDefault;
        QStringList names;
        std::optional<ComposerEmbedNames> embed;
        const char* sentence;
    };
    const QList<Case> cases{
        {ComposerAudience::external, ComposerAudience::external, {}, std::nullopt,
         "Everyone here sees this, including guests."},
        {ComposerAudience::internal, ComposerAudience::external, {}, std::nullopt, "Guests can't see this."},
        {ComposerAudience::internal, ComposerAudience::internal, {}, std::nullopt, "Everyone in this room sees this."},
        {ComposerAudience::private_, ComposerAudience::internal, {QStringLiteral("Bo")}, std::nullopt,
         "Only you and Bo see this."},
        {ComposerAudience::external, ComposerAudience::external, {}, embed, "Acme sees this."},
        {ComposerAudience::internal, ComposerAudience::external, {}, embed, "Only your team sees this."},
    };
    for (const Case& c : cases) {
        Picker::Inputs inputs;
        inputs.effective = c.effective;
        inputs.roomDefault = c.roomDefault;
        inputs.privateNames = c.names;
        inputs.embedNames = c.embed;
        EXPECT_EQ(Picker::describe(inputs), QString::fromUtf8(c.sentence));
    }

    Picker picker;
    Picker::Inputs inputs;
    inputs.roomId = QStringLiteral("r1");
    inputs.effective = ComposerAudience::external;
    inputs.roomDefault = ComposerAudience::external;
    inputs.offered = {ComposerAudience::internal, ComposerAudience::external};
    std::optional<ComposerAudience> chosen;
    QObject::connect(&picker, &Picker::chosen, [&chosen](const QString&, ComposerAudience audience) { chosen = audience; });
    picker.setInputs(inputs);
    ASSERT_EQ(picker.picker()->options().size(), 2);
    EXPECT_EQ(picker.picker()->options()[0].description, QStringLiteral("Guests can't see this"));
    EXPECT_EQ(picker.picker()->options()[1].emphasis, PickerEmphasis::warning);
    ASSERT_TRUE(picker.trigger());
    EXPECT_EQ(picker.trigger()->accessibleName(), QStringLiteral("Message audience: External"));
    EXPECT_TRUE(picker.trigger()->hasAction());
    inputs.enabled = false;
    picker.setInputs(inputs);
    EXPECT_FALSE(picker.trigger()->hasAction());
}

} // namespace
} // namespace tolvik::test
