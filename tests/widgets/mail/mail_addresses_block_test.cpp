#include "providers/state/state_container.h"
#include "services/auth_http/dio_request.h"
#include "services/mail/mail_message_service.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/ui/snack_window.h"
#include "screens/mail/mail_addresses_block.h"
#include "widgets/panels/panel_route.h"
#include "widgets/display/retry_line.h"
#include "widgets/ui/controls/small_button.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/pressable.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

namespace tolvik {
namespace {

// Scripted answers, recorded calls.
class ScriptedMailService final : public MailMessageService
{
public:
    ScriptedMailService() : MailMessageService(nullptr) {}
    std::optional<QList<ManagedMailAddress>> addresses; // none: the list fails
    QHash<QString, AddressManagement> managers;         // missing: the load fails
    std::optional<QByteArray> removalRefusal;           // a 409 with this body
    QStringList calls;

    QCoro::Task<QList<ManagedMailAddress>> listAddresses() override
    {
        calls << QStringLiteral("list");
        if (!addresses)
            throw std::runtime_error("offline");
        const QList<ManagedMailAddress> copy = *addresses; // co_return of a member would move it away
        co_return copy;
    }
    QCoro::Task<AddressManagement> listManagers(QString id) override
    {
        calls << QStringLiteral("managers ") + id;
        if (!managers.contains(id))
            throw std::runtime_error("offline");
        co_return managers.value(id);
    }
    QCoro::Task<void> addManager(QString id, QString actor) override
    {
        calls << QStringLiteral("add ") + id + QLatin1Char(' ') + actor;
        co_return;
    }
    QCoro::Task<void> removeManager(QString id, QString actor) override
    {
        calls << QStringLiteral("remove ") + id + QLatin1Char(' ') + actor;
        if (removalRefusal) {
            HttpResponse response;
            response.status = 409;
            response.body = *removalRefusal;
            throw DioException(DioErrorKind::BadResponse, HttpRequest{}, QStringLiteral("refused"), {}, response);
        }
        co_return;
    }
};

ManagedMailAddress mailTestAddress(const char* id, bool canSend, const char* owner = "human")
{
    ManagedMailAddress address;
    address.addressId = QString::fromLatin1(id);
    address.address = QString::fromLatin1(id) + QStringLiteral("@x.io");
    address.canSend = canSend;
    address.ownerActorKind = QString::fromLatin1(owner);
    return address;
}

AddressManager mailTestManager(const char* id, bool activePerson)
{
    AddressManager manager;
    manager.actorId = QString::fromLatin1(id);
    manager.displayName = QStringLiteral("Name ") + QString::fromLatin1(id);
    manager.isActiveHuman = activePerson;
    return manager;
}

class MailAddressesBlockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        service.addresses = QList<ManagedMailAddress>{mailTestAddress("a", true), mailTestAddress("ro", false),
                                                      mailTestAddress("bot", true, "agent")};
        AddressManagement two;
        two.managers = {mailTestManager("p1", true), mailTestManager("p2", false)};
        two.existingConversations = 1;
        for (const char* id : {"a", "ro", "bot"})
            service.managers.insert(QString::fromLatin1(id), two);
    }

    MailAddressesBlock* makeBlock()
    {
        MailAddressesBlock::Options options;
        options.calls = mailAddressCallsOf(service);
        options.pickManager = [this](QWidget*, ManagedMailAddress address, QString consequence)
            -> QCoro::Task<std::optional<User>> {
            pickedFor << address.addressId;
            consequences << consequence;
            co_return pick;
        };
        block = new MailAddressesBlock(container, options, &window.window);
        block->resize(500, 400);
        block->show();
        test::drainEvents();
        return block;
    }

    template<typename T = QWidget>
    T* find(const QString& name) const
    {
        const QList<T*> found = block->findChildren<T*>(name);
        for (T* widget : found) {
            if (widget->isVisibleTo(block))
                return widget;
        }
        return nullptr;
    }

    // The snack bar on show once its entrance is due.
    QString shownSnack()
    {
        clock.advanceMs(400);
        test::drainEvents();
        return window.snacks->currentText();
    }

    void tap(QWidget* widget)
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(5, 5));
        test::drainEvents();
    }

    test::FakeClock clock;
    test::SnackWindow window;
    StateContainer container;
    ScriptedMailService service;
    MailAddressesBlock* block = nullptr;
    std::optional<User> pick;
    QStringList pickedFor;
    QStringList consequences;
};

TEST_F(MailAddressesBlockTest, TheLastActivePersonCannotBeRemovedAndAgentAddressesAreFixed)
{
    makeBlock();
    ASSERT_NE(find(QStringLiteral("mailAddressesHeader")), nullptr);
    tap(find(QStringLiteral("mailAddressRow-a")));
    EXPECT_EQ(block->expandedAddress(), QStringLiteral("a"));
    EXPECT_EQ(find(QStringLiteral("mailManagerRemove-p1")), nullptr);
    EXPECT_NE(find(QStringLiteral("mailManagerRemove-p2")), nullptr);
    EXPECT_NE(find(QStringLiteral("mailAddManager")), nullptr);

    // One expanded address at a time; an agent's address offers no changes.
    tap(find(QStringLiteral("mailAddressRow-bot")));
    EXPECT_EQ(block->expandedAddress(), QStringLiteral("bot"));
    EXPECT_EQ(find(QStringLiteral("mailManagerRow-p1"))->isVisibleTo(block), true);
    EXPECT_EQ(find(QStringLiteral("mailAddManager")), nullptr);
    EXPECT_EQ(find(QStringLiteral("mailManagerRemove-p2")), nullptr);

    // A read-only address says so and offers nothing either.
    tap(find(QStringLiteral("mailAddressRow-ro")));
    EXPECT_NE(find(QStringLiteral("mailAddressReadOnly")), nullptr);
    EXPECT_EQ(find(QStringLiteral("mailAddManager")), nullptr);
    EXPECT_EQ(find(QStringLiteral("mailManagerRemove-p2")), nullptr);

    tap(find(QStringLiteral("mailAddressRow-ro")));
    EXPECT_FALSE(block->expandedAddress());
}

TEST_F(MailAddressesBlockTest, TheKeyboardOpensARowWithItsRingAndStaysOnItWhileTheRowsAreMadeAgain)
{
    makeBlock();
    window.window.show();
    window.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window.window));
    auto* row = find<Pressable>(QStringLiteral("mailAddressRow-a"));
    ASSERT_NE(row, nullptr);
    // The window's activation may have put the focus on the row already, not by the keyboard.
    row->clearFocus();
    const QImage rest = row->grab().toImage();
    row->setFocus(Qt::TabFocusReason);
    clock.advanceMs(200);
    test::drainEvents();
    EXPECT_TRUE(row->state().focused);
    EXPECT_NE(row->grab().toImage(), rest) << "the row the keyboard reached shows it";

    QTest::keyClick(row, Qt::Key_Return);
    ASSERT_TRUE(test::pumpUntil([&] { return block->expandedAddress() == QStringLiteral("a"); }));
    test::drainEvents();
    auto* again = find<Pressable>(QStringLiteral("mailAddressRow-a"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), again) << "Tab goes on from the row just used";
    EXPECT_TRUE(again->state().focused);
    QTest::keyClick(again, Qt::Key_Space);
    ASSERT_TRUE(test::pumpUntil([&] { return !block->expandedAddress(); }));
    EXPECT_EQ(QApplication::focusWidget(), find<Pressable>(QStringLiteral("mailAddressRow-a")));
}

TEST_F(MailAddressesBlockTest, AddingAManagerShowsTheConsequenceAndReloads)
{
    makeBlock();
    tap(find(QStringLiteral("mailAddressRow-a")));
    User bo;
    bo.id = QStringLiteral("u-bo");
    bo.displayName = QStringLiteral("Bo");
    pick = bo;
    tap(find(QStringLiteral("mailAddManager")));
    ASSERT_EQ(consequences.size(), 1);
    EXPECT_EQ(consequences[0], QStringLiteral("This person will gain access to 1 existing conversation involving a@x.io "
                                              "and all future conversations."));
    EXPECT_TRUE(service.calls.contains(QStringLiteral("add a u-bo")));
    EXPECT_EQ(service.calls.count(QStringLiteral("managers a")), 2);
    EXPECT_EQ(shownSnack(), QStringLiteral("Bo now manages a@x.io"));

    // Closing the picker sends nothing.
    pick.reset();
    service.calls.clear();
    tap(find(QStringLiteral("mailAddManager")));
    EXPECT_TRUE(service.calls.isEmpty());
}

TEST_F(MailAddressesBlockTest, ARefusedRemovalShowsTheBackendsText)
{
    service.removalRefusal = QByteArray(R"({"detail":"Addresses keep one manager."})");
    makeBlock();
    tap(find(QStringLiteral("mailAddressRow-a")));
    tap(find(QStringLiteral("mailManagerRemove-p2")));
    clock.advanceMs(400);
    test::drainEvents();
    const QList<PanelRoute*> routes = PanelRoute::openRoutes(&window.window);
    ASSERT_EQ(routes.size(), 1);
    AppButton* accept = routes.last()->findChild<AppButton*>(QStringLiteral("confirmAccept"));
    ASSERT_NE(accept, nullptr);
    QTest::mouseClick(accept, Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return service.calls.contains(QStringLiteral("remove a p2")); }));
    EXPECT_EQ(shownSnack(), QStringLiteral("Addresses keep one manager."));
    EXPECT_EQ(service.calls.count(QStringLiteral("managers a")), 1); // nothing reloaded
}

TEST_F(MailAddressesBlockTest, FailedLoadsOfferRetries)
{
    service.addresses.reset();
    makeBlock();
    RetryLine* retry = static_cast<RetryLine*>(find(QStringLiteral("retryLine")));
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->message(), QStringLiteral("Couldn't load your addresses."));
    EXPECT_EQ(find(QStringLiteral("mailAddressesHeader")), nullptr);

    service.addresses = QList<ManagedMailAddress>{mailTestAddress("a", true)};
    service.managers.remove(QStringLiteral("a"));
    tap(retry->retryButton());
    tap(find(QStringLiteral("mailAddressRow-a")));
    RetryLine* managersRetry = static_cast<RetryLine*>(find(QStringLiteral("retryLine")));
    ASSERT_NE(managersRetry, nullptr);
    EXPECT_EQ(managersRetry->message(), QStringLiteral("Couldn't load who manages this."));

    // Collapsing and expanding again asks again.
    tap(find(QStringLiteral("mailAddressRow-a")));
    tap(find(QStringLiteral("mailAddressRow-a")));
    EXPECT_EQ(service.calls.count(QStringLiteral("managers a")), 2);
}

TEST_F(MailAddressesBlockTest, AnEmptyListShowsNothing)
{
    service.addresses = QList<ManagedMailAddress>{};
    makeBlock();
    EXPECT_EQ(find(QStringLiteral("mailAddressesHeader")), nullptr);
    EXPECT_EQ(static_cast<RetryLine*>(find(QStringLiteral("retryLine"))), nullptr);
}

} // namespace
} // namespace tolvik
