#include "core/theme/theme_controller.h"
#include "providers/marketplace/tool_detail_notifier.h"
#include "screens/marketplace/tool_connections_section.h"
#include "support/fakes/scripted_marketplace.h"
#include "support/pump_until.h"
#include "support/ui/snack_window.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/small_button.h"
#include "widgets/ui/text/app_input.h"

#include <gtest/gtest.h>

#include <QTest>

#include <QLabel>

namespace tolvik {
namespace {

Json toolConnMethods()
{
    return Json::array({Json{{"kind", "http"},
                             {"key", "api_key"},
                             {"label", "API key"},
                             {"credential_fields", Json::array({Json{{"name", "token"}, {"label", "Token"}}})},
                             {"config_fields", Json::array({Json{{"name", "base_url"}, {"label", "Base URL"}, {"type", "url"}}})}}});
}

ToolConnection toolConn(const char* id, const char* status, ToolScope scope, std::optional<QString> code = std::nullopt)
{
    Json json{{"id", id}, {"display_name", std::string("Conn ") + id}, {"status", status},
              {"scope", scope == ToolScope::team ? "team" : "user"}};
    if (code)
        json["last_error_code"] = code->toStdString();
    return ToolConnection::fromJson(json);
}

class ToolConnectionsSectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ToolDetailNotifier::Deps deps;
        deps.userId = QStringLiteral("u1");
        deps.teamId = QStringLiteral("t1");
        deps.service = &market;
        market.tools.insert(QStringLiteral("sentry"), test::marketplaceTool(QStringLiteral("sentry"), QStringLiteral("monitoring"),
                                                                           Json::array(), toolConnMethods()));
        holder = std::make_unique<ToolDetailNotifier>(QStringLiteral("sentry"), std::move(deps));
        state.tool = market.tools.value(QStringLiteral("sentry"));
    }
    void TearDown() override
    {
        delete section;
        holder.reset();
    }
    ToolConnectionsSection& open(bool admin, std::optional<QString> returnRoom = std::nullopt)
    {
        section = new ToolConnectionsSection(*holder, state, ToolConnectionsContext{QStringLiteral("Acme"), admin},
                                             std::move(returnRoom), &window.window);
        section->resize(600, 900);
        section->show();
        test::drainEvents();
        return *section;
    }
    template <typename T>
    QList<T*> shown(const QString& name) const
    {
        QList<T*> out;
        for (T* each : section->findChildren<T*>(name))
            if (each->isVisibleTo(section))
                out << each;
        return out;
    }
    QString unavailable() const
    {
        const QList<QLabel*> lines = shown<QLabel>(QStringLiteral("toolConnectionsUnavailable"));
        return lines.isEmpty() ? QString() : lines.first()->text();
    }

    test::SnackWindow window{800, 1000};
    test::ScriptedMarketplace market;
    std::unique_ptr<ToolDetailNotifier> holder;
    ToolDetailState state;
    ToolConnectionsSection* section = nullptr;
};

TEST_F(ToolConnectionsSectionTest, TheScopesFollowTheInstallsAndTheRole)
{
    struct Case
    {
        const char* name;
        std::optional<QString> team, user;
        bool admin;
        QString sentence;
        bool picker;
        std::optional<QString> formInstall;
    };
    const Case cases[] = {
        {"workspace only, member", QStringLiteral("ti"), std::nullopt, false,
         QStringLiteral("Only a team owner or admin can connect Sentry for Acme."), false, std::nullopt},
        {"neither", std::nullopt, std::nullopt, true,
         QStringLiteral("Add Sentry to your stack first, then connect it here."), false, std::nullopt},
        {"both, admin", QStringLiteral("ti"), QStringLiteral("ui"), true, QString(), true, QStringLiteral("ti")},
        {"both, member", QStringLiteral("ti"), QStringLiteral("ui"), false, QString(), false, QStringLiteral("ui")},
        {"workspace only, admin", QStringLiteral("ti"), std::nullopt, true, QString(), false, QStringLiteral("ti")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.teamInstallationId = c.team;
        state.userInstallationId = c.user;
        open(c.admin);
        EXPECT_EQ(unavailable(), c.sentence);
        EXPECT_EQ(!shown<AnchoredMenu>(QStringLiteral("toolConnectionScopePicker")).isEmpty(), c.picker);
        EXPECT_EQ(!shown<ToolConnectionForm>(QStringLiteral("toolConnectionForm_api_key")).isEmpty(), c.formInstall.has_value());
        const std::optional<ToolConnectionScope> current = section->currentScope();
        EXPECT_EQ(current ? std::optional<QString>(current->installationId) : std::nullopt, c.formInstall);
        delete section;
        section = nullptr;
    }
}

TEST_F(ToolConnectionsSectionTest, AMemberSeesWorkspaceConnectionsWithoutRemoveAndTheOwnerSentence)
{
    state.teamInstallationId = QStringLiteral("ti");
    state.connections = {toolConn("a", "healthy", ToolScope::team), toolConn("b", "pending", ToolScope::user)};
    open(false);
    ASSERT_EQ(shown<ToolConnectionRow>(QString()).size(), 2);
    EXPECT_TRUE(section->findChild<ToolConnectionRow*>(QStringLiteral("toolConnectionRow_a"))
                    ->findChildren<AppIconButton*>(QStringLiteral("toolConnectionRemove")).isEmpty());
    EXPECT_EQ(section->findChild<ToolConnectionRow*>(QStringLiteral("toolConnectionRow_b"))
                  ->findChildren<AppIconButton*>(QStringLiteral("toolConnectionRemove")).size(), 1);
    EXPECT_EQ(unavailable(), QStringLiteral("Only a team owner or admin can connect Sentry for Acme."));
}

TEST_F(ToolConnectionsSectionTest, TheStatusLineAndItsTone)
{
    using Tone = ToolConnectionStatus::Tone;
    struct Case
    {
        ToolConnection connection;
        QString text;
        Tone tone;
    };
    const Case cases[] = {
        {toolConn("a", "healthy", ToolScope::user), QStringLiteral("Connected"), Tone::success},
        {toolConn("b", "pending", ToolScope::user), QStringLiteral("Checked the first time Wendo runs it"), Tone::muted},
        {toolConn("c", "failing", ToolScope::user), QStringLiteral("failing"), Tone::warning},
        {toolConn("d", "failing", ToolScope::user, QStringLiteral("auth_expired")), QStringLiteral("auth_expired"), Tone::warning},
    };
    for (const Case& c : cases) {
        const ToolConnectionStatus status = toolConnectionStatus(c.connection);
        EXPECT_EQ(status.text, c.text);
        EXPECT_EQ(status.tone, c.tone) << c.text.toStdString();
    }
    state.userInstallationId = QStringLiteral("ui");
    state.connections = {toolConn("c", "failing", ToolScope::user)};
    open(false);
    auto* mark = section->findChild<QWidget*>(QStringLiteral("toolConnectionStatusMark"));
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->property("toneColor").value<QColor>(), currentTokens().colors.warning);
}

// The status mark and the scope tag sit on the status text's first line, wrapped or not; the
// text shows whole and wraps only when the row has no room for its line.
TEST_F(ToolConnectionsSectionTest, TheStatusMarkAndTagShareTheStatusTextsFirstLine)
{
    for (const ToolConnection& connection :
         {toolConn("a", "healthy", ToolScope::user), toolConn("b", "pending", ToolScope::team),
          toolConn("c", "failing", ToolScope::user, QStringLiteral("credentials_rejected_by_the_vendor_after_rotation"))}) {
        ToolConnectionRow row(nullptr, connection, QStringLiteral("Acme"), true);
        for (const int width : {1100, 400, 240}) {
            SCOPED_TRACE(testing::Message() << connection.status.toStdString() << " at " << width);
            // Twice, as a parent's layout does once the row's wrapping asked for another height.
            for (int pass = 0; pass < 2; ++pass) {
                row.resize(width, row.hasHeightForWidth() ? row.heightForWidth(width) : row.sizeHint().height());
                row.show();
                test::drainEvents();
            }
            auto* text = row.findChild<QLabel*>(QStringLiteral("toolConnectionStatus"));
            auto* mark = row.findChild<QWidget*>(QStringLiteral("toolConnectionStatusMark"));
            auto* tag = row.findChild<QWidget*>(QStringLiteral("toolConnectionScope"));
            ASSERT_TRUE(text && mark && tag);
            const auto centreY = [&row](const QWidget* part) { return part->mapTo(&row, QPoint(0, 0)).y() + part->height() / 2.0; };
            const int line = QFontMetrics(text->font()).height();
            // The label centres its text in whatever height it is given.
            const int spare = text->height() - text->heightForWidth(text->width());
            const double firstLine = text->mapTo(&row, QPoint(0, 0)).y() + spare / 2.0 + line / 2.0;
            EXPECT_NEAR(centreY(mark), firstLine, 2);
            EXPECT_NEAR(centreY(tag), firstLine, 2);
            EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "no wrapped line is cut";
            // A status with room for it stays on one line.
            if (width >= 400 && connection.status != QLatin1String("failing"))
                EXPECT_LT(text->heightForWidth(text->width()), line * 3 / 2) << text->text().toStdString();
            row.hide();
        }
    }
}

TEST_F(ToolConnectionsSectionTest, TheBlurbFollowsTheMethodKinds)
{
    ConnectionMethod http;
    http.kind = QStringLiteral("http");
    ConnectionMethod cli;
    cli.kind = QStringLiteral("cli");
    EXPECT_EQ(toolConnectionsBlurb(QStringLiteral("X"), {http}),
              QStringLiteral("Wendo reads X with these credentials, and only the calls the catalog allows."));
    EXPECT_TRUE(toolConnectionsBlurb(QStringLiteral("X"), {cli, http}).endsWith(QStringLiteral("the command-line one runs on a cloud computer.")));
    EXPECT_TRUE(toolConnectionsBlurb(QStringLiteral("X"), {cli}).startsWith(QStringLiteral("Wendo uses X with these credentials, on a cloud computer")));
}

TEST_F(ToolConnectionsSectionTest, TheButtonWaitsForEveryFieldAndSecretsGoAsTyped)
{
    state.userInstallationId = QStringLiteral("ui");
    open(false);
    auto* token = section->findChild<AppInput*>(QStringLiteral("toolConnectionField_token"));
    auto* url = section->findChild<AppInput*>(QStringLiteral("toolConnectionField_base_url"));
    auto* name = section->findChild<AppInput*>(QStringLiteral("toolConnectionNameInput"));
    auto* button = section->findChild<SmallButton*>(QStringLiteral("toolConnectionConnect"));
    ASSERT_TRUE(token && url && name && button);
    EXPECT_FALSE(button->interactionEnabled());
    token->setText(QStringLiteral(" s3cr3t "));
    EXPECT_FALSE(button->interactionEnabled());
    url->setText(QStringLiteral("   "));
    EXPECT_FALSE(button->interactionEnabled()) << "blank text is no value";
    url->setText(QStringLiteral(" https://sentry.acme.io "));
    EXPECT_TRUE(button->interactionEnabled());
    name->setText(QStringLiteral("   "));
    button->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return !market.created.isEmpty() && !section->findChild<ToolConnectionForm*>()->isSaving(); }));
    const auto& made = market.created.first();
    EXPECT_EQ(made.installationId, QStringLiteral("ui"));
    EXPECT_EQ(made.displayName, QStringLiteral("Sentry"));
    EXPECT_EQ(made.credentials, (Json{{"token", " s3cr3t "}}));
    EXPECT_EQ(made.config, (Json{{"base_url", "https://sentry.acme.io"}}));
    EXPECT_TRUE(test::pumpUntil([&] { return window.snacks->currentText() == QStringLiteral("Sentry connected"); }))
        << window.snacks->currentText().toStdString();
    EXPECT_TRUE(token->text().isEmpty());
    EXPECT_TRUE(url->text().isEmpty());
}

TEST_F(ToolConnectionsSectionTest, ATypedNameIsTheConnectionsName)
{
    state.userInstallationId = QStringLiteral("ui");
    open(false);
    const auto type = [&](const char* name, const QString& text) {
        auto* input = section->findChild<AppInput*>(QString::fromLatin1(name));
        ASSERT_TRUE(input);
        input->editor()->setFocus();
        QTest::keyClicks(input->editor(), text);
    };
    type("toolConnectionNameInput", QStringLiteral("  Sentry prod "));
    type("toolConnectionField_token", QStringLiteral("t"));
    type("toolConnectionField_base_url", QStringLiteral("https://sentry.acme.io"));
    auto* button = section->findChild<SmallButton*>(QStringLiteral("toolConnectionConnect"));
    ASSERT_TRUE(button && button->interactionEnabled());
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    ASSERT_TRUE(test::pumpUntil([&] { return !market.created.isEmpty(); }));
    EXPECT_EQ(market.created.first().displayName, QStringLiteral("Sentry prod"));
}

TEST_F(ToolConnectionsSectionTest, ARefusedConnectKeepsTheValuesAndOffersATryAgain)
{
    state.userInstallationId = QStringLiteral("ui");
    open(false);
    market.refuseConnect = BackendApiException(400, QStringLiteral("bad_credentials"), QStringLiteral("Sentry refused the token"));
    section->findChild<AppInput*>(QStringLiteral("toolConnectionField_token"))->setText(QStringLiteral("t"));
    section->findChild<AppInput*>(QStringLiteral("toolConnectionField_base_url"))->setText(QStringLiteral("u"));
    auto* form = section->findChild<ToolConnectionForm*>();
    section->findChild<SmallButton*>(QStringLiteral("toolConnectionConnect"))->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return form->error().has_value() && !form->isSaving(); }));
    EXPECT_EQ(*form->error(), QStringLiteral("Sentry refused the token"));
    EXPECT_EQ(section->findChild<QLabel*>(QStringLiteral("toolConnectionError"))->text(), QStringLiteral("Sentry refused the token"));
    EXPECT_EQ(section->findChild<AppInput*>(QStringLiteral("toolConnectionField_token"))->text(), QStringLiteral("t"));

    // A new state from the page keeps the form, its values and its error.
    section->setState(state, ToolConnectionsContext{QStringLiteral("Acme"), false});
    test::drainEvents();
    EXPECT_EQ(section->findChild<ToolConnectionForm*>(), form);
    EXPECT_EQ(form->error(), std::optional<QString>(QStringLiteral("Sentry refused the token")));
}

TEST_F(ToolConnectionsSectionTest, AnotherScopeGivesFreshForms)
{
    state.teamInstallationId = QStringLiteral("ti");
    state.userInstallationId = QStringLiteral("ui");
    open(true);
    EXPECT_EQ(section->chosenScope(), ToolScope::team);
    section->findChild<AppInput*>(QStringLiteral("toolConnectionField_token"))->setText(QStringLiteral("typed"));
    section->chooseScope(ToolScope::user);
    test::drainEvents();
    EXPECT_EQ(section->currentScope()->installationId, QStringLiteral("ui"));
    const QList<ToolConnectionForm*> forms = shown<ToolConnectionForm>(QStringLiteral("toolConnectionForm_api_key"));
    ASSERT_EQ(forms.size(), 1);
    EXPECT_TRUE(forms.first()->findChild<AppInput*>(QStringLiteral("toolConnectionField_token"))->text().isEmpty());
}

} // namespace
} // namespace tolvik
