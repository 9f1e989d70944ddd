#include "core/config/app_constants.h"
#include "services/backend/backend_api_exception.h"
#include "services/mail/hosted_mail_service.h"
#include "support/pump_until.h"
#include "widgets/display/web_link.h"
#include "screens/mail/hosted_mail_section.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/controls/app_interaction.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QUrl>

namespace tolvik {
namespace {

class ScriptedHostedMail final : public HostedMailService
{
public:
    std::optional<HostedMailConfig> config_; // none: the read fails
    std::exception_ptr createFailure;
    QStringList calls;

    QCoro::Task<HostedMailConfig> config() override
    {
        calls << QStringLiteral("config");
        if (!config_)
            throw std::runtime_error("offline");
        const HostedMailConfig copy = *config_; // co_return of a member would move it away
        co_return copy;
    }
    QCoro::Task<QString> createMailbox(QString domain, std::optional<QString> installation, QString local) override
    {
        calls << QStringLiteral("create ") + installation.value_or(QString()) + QLatin1Char(' ') + local + QLatin1Char('@') + domain;
        if (createFailure)
            std::rethrow_exception(createFailure);
        co_return local + QLatin1Char('@') + domain;
    }
};

QString hostedLabelText(QWidget* root, const QString& name)
{
    auto* label = root->findChild<QLabel*>(name);
    return label && label->isVisibleTo(root) ? label->text() : QString();
}

AppInteraction* hostedCreateButton(QWidget* root)
{
    for (auto* button : root->findChildren<AppInteraction*>(QStringLiteral("hostedMailCreate"))) {
        if (button->isVisibleTo(root))
            return button;
    }
    return nullptr;
}

AppInput* hostedNameField(QWidget* root)
{
    for (auto* field : root->findChildren<AppInput*>(QStringLiteral("hostedMailName"))) {
        if (field->isVisibleTo(root))
            return field;
    }
    return nullptr;
}

TEST(HostedMailSectionTest, OneDomainIsPreselectedAndTheNameIsSentTrimmed)
{
    ScriptedHostedMail hosted;
    hosted.config_ = HostedMailConfig{true, {QStringLiteral("x.io")}};
    HostedMailboxForm form(QStringLiteral("inst-1"), hostedMailCallsOf(hosted));
    test::drainEvents();
    EXPECT_EQ(form.chosenDomain(), QStringLiteral("x.io"));
    ASSERT_NE(hostedNameField(&form), nullptr);
    EXPECT_FALSE(hostedCreateButton(&form)->interactionEnabled());

    hostedNameField(&form)->setText(QStringLiteral("   "));
    EXPECT_FALSE(hostedCreateButton(&form)->interactionEnabled());
    hostedNameField(&form)->setText(QStringLiteral("  sales "));
    EXPECT_TRUE(hostedCreateButton(&form)->interactionEnabled());

    hostedCreateButton(&form)->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return form.createdAddress().has_value(); }));
    EXPECT_EQ(hosted.calls.last(), QStringLiteral("create inst-1 sales@x.io"));
    test::drainEvents();
    EXPECT_EQ(hostedLabelText(&form, QStringLiteral("hostedMailReady")),
              QStringLiteral("sales@x.io is ready. Open its conversations in Chats."));
    EXPECT_EQ(hostedNameField(&form), nullptr);
}

TEST(HostedMailSectionTest, SeveralDomainsWaitForAChoiceAndFailuresStayAboveTheForm)
{
    ScriptedHostedMail hosted;
    hosted.config_ = HostedMailConfig{true, {QStringLiteral("x.io"), QStringLiteral("y.io")}};
    hosted.createFailure = std::make_exception_ptr(
        BackendApiException(429, QStringLiteral("http_429"), QStringLiteral("slow down")));
    HostedMailboxForm form(QStringLiteral("inst-1"), hostedMailCallsOf(hosted));
    test::drainEvents();
    EXPECT_FALSE(form.chosenDomain());
    hostedNameField(&form)->setText(QStringLiteral("sales"));
    EXPECT_FALSE(hostedCreateButton(&form)->interactionEnabled());
    form.chooseDomain(QStringLiteral("y.io"));
    test::drainEvents();
    EXPECT_TRUE(hostedCreateButton(&form)->interactionEnabled());

    hostedCreateButton(&form)->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return form.error().has_value() && !form.isBusy(); }));
    test::drainEvents();
    EXPECT_EQ(hostedLabelText(&form, QStringLiteral("hostedMailError")),
              QStringLiteral("Too many attempts. Five are allowed each hour, so wait a while and try again."));
    ASSERT_NE(hostedNameField(&form), nullptr);
    EXPECT_EQ(hostedNameField(&form)->text(), QStringLiteral("sales"));
}

TEST(HostedMailSectionTest, UnusableOrUnreadableConfigurationsShowNoFields)
{
    ScriptedHostedMail empty;
    empty.config_ = HostedMailConfig{true, {}};
    HostedMailboxForm unusable(QStringLiteral("inst-1"), hostedMailCallsOf(empty));
    test::drainEvents();
    EXPECT_FALSE(hostedLabelText(&unusable, QStringLiteral("hostedMailUnavailable")).isEmpty());
    EXPECT_EQ(hostedNameField(&unusable), nullptr);

    ScriptedHostedMail failing;
    HostedMailboxForm unreadable(QStringLiteral("inst-1"), hostedMailCallsOf(failing));
    test::drainEvents();
    EXPECT_EQ(hostedLabelText(&unreadable, QStringLiteral("hostedMailError")),
              QStringLiteral("Could not check hosted email configuration."));
    EXPECT_EQ(hostedNameField(&unreadable), nullptr);
    EXPECT_TRUE(hostedLabelText(&unreadable, QStringLiteral("hostedMailChecking")).isEmpty());
}

TEST(HostedMailSectionTest, WithoutAnInstallationOnlyThePointerShows)
{
    ScriptedHostedMail hosted;
    hosted.config_ = HostedMailConfig{true, {QStringLiteral("x.io")}};
    QList<QUrl> opened;
    setWebLinkOpener([&opened](const QUrl& url) {
        opened << url;
        return true;
    });
    AppConstants::loadEnvironment({{QStringLiteral("WEB_BASE_URL"), QStringLiteral("https://app.tolvik.test")}});
    {
        HostedMailSection section(std::nullopt, hostedMailCallsOf(hosted));
        test::drainEvents();
        EXPECT_EQ(section.findChild<QWidget*>(QStringLiteral("hostedMailboxForm")), nullptr);
        auto* open = section.findChild<AppInteraction*>(QStringLiteral("openWorkspaceEmailSettings"));
        ASSERT_NE(open, nullptr);
        open->activate();
    }
    setWebLinkOpener({});
    AppConstants::unloadEnvironmentForTesting();
    EXPECT_TRUE(hosted.calls.isEmpty());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toString(), QStringLiteral("https://app.tolvik.test/app/settings/workspace/email"));
}

} // namespace
} // namespace tolvik
