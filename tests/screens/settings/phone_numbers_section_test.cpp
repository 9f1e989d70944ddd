#include "core/config/countries.h"
#include "screens/settings/phone_numbers_section.h"
#include "services/auth/process_sign_in.h"
#include "services/users/user_service.h"
#include "support/fixtures/acme_workspace_fixture.h"
#include "support/pump_until.h"
#include "support/ui/snack_window.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace tolvik {

TEST(PhoneNumberFlags, TheLongestDiallingCodeWins)
{
    const std::optional<Country> samoa = countryByIso(QStringLiteral("AS"));
    const std::optional<Country> india = countryByIso(QStringLiteral("IN"));
    ASSERT_TRUE(samoa && india);
    ASSERT_EQ(samoa->dialCode, QStringLiteral("+1-684"));
    EXPECT_EQ(PhoneNumbersSection::flagForPhone(QStringLiteral("+1-684 1234567")), samoa->flag);
    EXPECT_EQ(PhoneNumbersSection::flagForPhone(QStringLiteral("+91 9876543210")), india->flag);
    // Saved elsewhere without a "+": no code matches.
    EXPECT_EQ(PhoneNumbersSection::flagForPhone(QStringLiteral("9876543210")), QStringLiteral("📞"));
    EXPECT_EQ(PhoneNumbersSection::flagForPhone(QString()), QStringLiteral("📞"));
}

TEST(AddPhoneDialog, StartsOnIndiaAndTakesOnlyTheCountrysDigits)
{
    PhoneNumberDialog dialog;
    dialog.show();
    EXPECT_EQ(dialog.country().code, QStringLiteral("IN"));
    EXPECT_EQ(dialog.country().maxDigits, 10);
    auto* prefix = qobject_cast<QLabel*>(dialog.numberField()->prefixLabel());
    ASSERT_NE(prefix, nullptr);
    EXPECT_EQ(prefix->text().trimmed(), QStringLiteral("+91"));
    auto* line = qobject_cast<QLineEdit*>(dialog.numberField()->editor());
    ASSERT_NE(line, nullptr);

    QSignalSpy added(&dialog, &PhoneNumberDialog::added);
    dialog.addButton()->activate(); // nothing typed yet
    EXPECT_EQ(added.count(), 0);

    QTest::keyClicks(line, QStringLiteral("98a76-5 43b2109"));
    EXPECT_EQ(line->text(), QStringLiteral("9876543210")); // letters, signs and an 11th digit refused
    dialog.addButton()->activate();
    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(added.first().first().toString(), QStringLiteral("+91 9876543210"));

    // Another country changes the code in front and the limit at once.
    const std::optional<Country> samoa = countryByIso(QStringLiteral("AS"));
    ASSERT_TRUE(samoa);
    dialog.setCountry(*samoa);
    EXPECT_EQ(prefix->text().trimmed(), QStringLiteral("+1-684"));
    EXPECT_LE(line->text().size(), samoa->maxDigits);
    line->clear();
    QTest::keyClicks(line, QString(samoa->maxDigits + 2, QLatin1Char('7')));
    EXPECT_EQ(line->text().size(), samoa->maxDigits);
}

class PhoneNumbersSectionTest : public test::AcmeWorkspaceTest
{
protected:
    void TearDown() override
    {
        section.reset();
        window.reset();
        users.reset();
        AcmeWorkspaceTest::TearDown();
    }
    void open(QStringList numbers)
    {
        user.id = alice.userId;
        user.email = alice.email;
        user.displayName = QStringLiteral("Alice");
        user.phoneNumbers = std::move(numbers);
        users = std::make_unique<UserService>(BackendJsonClient(process_sign_in::tokenSource()), [this]() -> std::optional<SignedInUser> {
            return SignedInUser{alice.userId, alice.email};
        });
        // The stand-in holds what the page starts from.
        ASSERT_TRUE(test::waitForTask(users->updateUser(Json{{"phone_numbers", Json(toJsonList(user.phoneNumbers))}})));
        backend->clearRequestLog();
        PhoneNumbersSection::Options options;
        options.edits = OwnProfileEdits::over(*users);
        options.currentUser = [this] { return std::optional<User>(user); };
        options.replaceUser = [this](const User& next) {
            user = next;
            ++replaced;
            if (section)
                section->refresh();
        };
        section = std::make_unique<PhoneNumbersSection>(*state, std::move(options), &window->window);
        section->resize(700, 600);
        section->show();
    }
    static Json toJsonList(const QStringList& list)
    {
        Json out = Json::array();
        for (const QString& item : list)
            out.push_back(item.toStdString());
        return out;
    }
    Json lastPut()
    {
        const auto puts = backend->requestsTo(QStringLiteral("/api/v1/users/me"), "PUT");
        return puts.isEmpty() ? Json() : Json::parse(puts.last().body.toStdString());
    }
    int rowsShown()
    {
        int rows = 0;
        for (QWidget* child : section->findChildren<QWidget*>()) {
            if (child->objectName().startsWith(QStringLiteral("phone-number-row-")) && child->isVisibleTo(section.get()))
                ++rows;
        }
        return rows;
    }

    std::unique_ptr<test::SnackWindow> window = std::make_unique<test::SnackWindow>();
    std::unique_ptr<UserService> users;
    std::unique_ptr<PhoneNumbersSection> section;
    User user;
    int replaced = 0;
};

TEST_F(PhoneNumbersSectionTest, AnAddedNumberIsWrittenAfterTheOthersAndShown)
{
    open({QStringLiteral("+91 1111111111")});
    EXPECT_EQ(rowsShown(), 1);
    test::waitForTask(section->saveAdded(QStringLiteral("+1-684 1234567")));
    EXPECT_EQ(lastPut(), (Json{{"phone_numbers", {"+91 1111111111", "+1-684 1234567"}}}));
    EXPECT_EQ(window->snacks->currentText(), QStringLiteral("Phone number added"));
    EXPECT_EQ(user.phoneNumbers, (QStringList{QStringLiteral("+91 1111111111"), QStringLiteral("+1-684 1234567")}));
    ASSERT_TRUE(test::pumpUntil([&] { return rowsShown() == 2; }));

    // A number already listed goes in again.
    test::waitForTask(section->saveAdded(QStringLiteral("+91 1111111111")));
    EXPECT_EQ(lastPut(), (Json{{"phone_numbers", {"+91 1111111111", "+1-684 1234567", "+91 1111111111"}}}));
}

TEST_F(PhoneNumbersSectionTest, AnAnswerWithoutTheNewNumberKeepsTheListAndAsksToSignInAgain)
{
    open({QStringLiteral("+91 1111111111")});
    backend->overrideRoute("GET", QStringLiteral("/api/v1/users/me"),
                           devbackend::ScriptedAnswer::json(200, Json{{"id", alice.userId.toStdString()},
                                                                      {"email", alice.email.toStdString()},
                                                                      {"display_name", "Alice"},
                                                                      {"phone_numbers", {"+91 1111111111"}}}));
    test::waitForTask(section->saveAdded(QStringLiteral("+44 7700900123")));
    EXPECT_EQ(window->snacks->currentText(), QStringLiteral("Failed to save — please sign out and sign in again"));
    EXPECT_EQ(replaced, 0);
    EXPECT_EQ(user.phoneNumbers, QStringList{QStringLiteral("+91 1111111111")});
    EXPECT_EQ(rowsShown(), 1);
}

TEST_F(PhoneNumbersSectionTest, RemovingWritesTheRestAndAFailedWriteKeepsTheNumber)
{
    open({QStringLiteral("+91 1111111111"), QStringLiteral("+1-684 1234567")});
    backend->overrideRoute("PUT", QStringLiteral("/api/v1/users/me"),
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "Down"}}));
    test::waitForTask(section->removePhone(0));
    EXPECT_EQ(window->snacks->currentText(), QStringLiteral("Failed to save — please sign out and sign in again"));
    EXPECT_EQ(user.phoneNumbers.size(), 2);
    EXPECT_EQ(rowsShown(), 2);

    test::waitForTask(section->removePhone(0));
    EXPECT_EQ(lastPut(), (Json{{"phone_numbers", {"+1-684 1234567"}}}));
    EXPECT_EQ(user.phoneNumbers, QStringList{QStringLiteral("+1-684 1234567")});
    ASSERT_TRUE(test::pumpUntil([&] { return rowsShown() == 1; }));
}

TEST_F(PhoneNumbersSectionTest, ADismissedDialogWritesNothingAndNoUserShowsOnlyANote)
{
    open({});
    ASSERT_NE(section->findChild<QWidget*>(QStringLiteral("phone-numbers-empty")), nullptr);
    PhoneNumbersSection::Options options;
    options.edits = OwnProfileEdits::over(*users);
    options.currentUser = [] { return std::optional<User>(); };
    options.askNumber = [](QWidget*) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    PhoneNumbersSection nobody(*state, std::move(options), &window->window);
    auto* note = nobody.findChild<QLabel*>(QStringLiteral("phone-numbers-no-user"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), QStringLiteral("No user found"));

    PhoneNumbersSection::Options asking;
    asking.edits = OwnProfileEdits::over(*users);
    asking.currentUser = [this] { return std::optional<User>(user); };
    asking.askNumber = [](QWidget*) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    PhoneNumbersSection dismissed(*state, std::move(asking), &window->window);
    test::waitForTask(dismissed.addPhone());
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/users/me"), "PUT").isEmpty());
}

} // namespace tolvik
