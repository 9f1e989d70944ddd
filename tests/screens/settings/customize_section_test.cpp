#include "providers/features/build_channel_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/preferences/experience_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "core/theme/theme_controller.h"
#include "providers/theme/system_brightness.h"
#include "providers/theme/theme_bridge.h"
#include "providers/theme/theme_notifier.h"
#include "providers/workspace/teams_workspace_source.h"
#include "screens/settings/customize_section.h"
#include "screens/settings/ai/memory_section.h"
#include "support/fixtures/acme_workspace_fixture.h"
#include "support/pump_until.h"
#include "providers/state/state_container.h"
#include "support/ui/shown_widgets.h"
#include "support/ui/snack_window.h"
#include "utils/prefs/preferences.h"
#include "widgets/settings/settings_row.h"
#include "screens/settings/ai/workspace_ai_limit_section.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/chat/transcript/message_bubble.h"
#include "widgets/chat_list/chat_list_row.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

namespace tolvik {

TEST(CustomizeTextSize, TheNearestStepWinsAndTiesGoToTheLowerStep)
{
    const struct
    {
        double scale;
        int step;
    } cases[] = {
        {0.9, 0},   {1.0, 1},   {1.075, 1}, // exactly between Default and Large
        {1.2, 2},   {1.25, 3},  {1.3, 3},   {1.34, 3},
        {1.4, 4},   {0.5, 0},   {2.0, 4},   {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CustomizeSection::nearestStepIndex(c.scale), c.step) << c.scale;
}

TEST(CustomizeThemePacks, TitlesGoByKindAndDescriptionsById)
{
    EXPECT_EQ(CustomizeSection::themePackDescription(QStringLiteral("game_of_life")),
              QStringLiteral("Pixel font, sharp corners, retro colors"));
    EXPECT_EQ(CustomizeSection::themePackDescription(QStringLiteral("degen")),
              QStringLiteral("Web3 purple, neon accents, deep darks"));
    EXPECT_EQ(CustomizeSection::themePackDescription(QStringLiteral("custom")), QString());
}

TEST(ExperienceStore, OnlyAStoredModeNameIsTakenAndAChoiceIsStored)
{
    QTemporaryDir dir;
    const struct
    {
        std::optional<QString> stored;
        Experience shown;
    } cases[] = {
        {std::nullopt, Experience::pro},
        {QStringLiteral("turbo"), Experience::pro},
        {QStringLiteral("Glide"), Experience::pro}, // names are exact
        {QStringLiteral("glide"), Experience::glide},
    };
    int n = 0;
    for (const auto& c : cases) {
        Preferences prefs(dir.filePath(QStringLiteral("prefs-%1.json").arg(n++)));
        if (c.stored)
            prefs.setString(QStringLiteral("experience"), *c.stored);
        ExperienceNotifier notifier(&prefs);
        EXPECT_EQ(notifier.state(), c.shown) << c.stored.value_or(QStringLiteral("(none)")).toStdString();
    }
    Preferences prefs(dir.filePath(QStringLiteral("prefs-write.json")));
    ExperienceNotifier notifier(&prefs);
    notifier.setExperience(Experience::glide);
    EXPECT_EQ(notifier.state(), Experience::glide);
    EXPECT_EQ(prefs.getString(QStringLiteral("experience")), QStringLiteral("glide"));
    ExperienceNotifier again(&prefs);
    EXPECT_EQ(again.state(), Experience::glide);
}

class CustomizeSectionTest : public test::AcmeWorkspaceTest
{
protected:
    void SetUp() override
    {
        installTeamsWorkspaceSource();
        AcmeWorkspaceTest::SetUp();
    }
    void TearDown() override
    {
        page.reset();
        window.reset();
        AcmeWorkspaceTest::TearDown();
        uninstallTeamsWorkspaceSource();
    }
    void open()
    {
        page = std::make_unique<CustomizeSection>(*state, &window->window);
        page->resize(700, 900);
        page->show();
    }
    template <typename W>
    W* shown(const QString& name)
    {
        return test::shownChild<W>(page.get(), name);
    }
    SettingsOptionRow* channelRow(const char* channel)
    {
        return shown<SettingsOptionRow>(QStringLiteral("customize-channel-") + QString::fromLatin1(channel));
    }
    QString noteText()
    {
        auto* note = page->findChild<QLabel*>(QStringLiteral("customize-channel-note"));
        return note && note->isVisibleTo(page.get()) ? note->text() : QString();
    }

    std::unique_ptr<test::SnackWindow> window = std::make_unique<test::SnackWindow>();
    std::unique_ptr<CustomizeSection> page;
};

TEST_F(CustomizeSectionTest, AStoredScaleShowsItsNearestStepAndTheSliderStoresWholeSteps)
{
    state->read(fontScaleProvider).setScale(1.2);
    open();
    ASSERT_NE(page->textSizeSlider(), nullptr);
    EXPECT_EQ(page->textSizeSlider()->value(), 2);
    EXPECT_EQ(page->textSizeValue()->text(), QStringLiteral("Large"));

    state->read(fontScaleProvider).setScale(1.075);
    EXPECT_EQ(page->textSizeSlider()->value(), 1);
    EXPECT_EQ(page->textSizeValue()->text(), QStringLiteral("Default"));

    page->textSizeSlider()->setValue(3);
    EXPECT_DOUBLE_EQ(state->read(fontScaleProvider).state(), 1.3);
    EXPECT_EQ(page->textSizeValue()->text(), QStringLiteral("Larger"));
}

// Every visible label's text and pixel size.
QList<std::pair<QString, int>> customizeLabelSizes(QWidget* page)
{
    QList<std::pair<QString, int>> out;
    for (QLabel* label : page->findChildren<QLabel*>()) {
        if (label->isVisibleTo(page) && !label->text().trimmed().isEmpty())
            out.append({label->text(), QFontInfo(label->font()).pixelSize()});
    }
    return out;
}

TEST_F(CustomizeSectionTest, LargestMakesSettingsTheChatListAndMessagesLargerAtOnce)
{
    // The window's bridge, as the app makes it: the setting reaches every type role.
    FixedSystemBrightness system;
    ThemeController& theme = ThemeController::instance();
    auto bridge = std::make_unique<ThemeBridge>(state->read(themeProvider), system, theme, nullptr,
                                                &state->read(fontScaleProvider));
    open();

    ChatListRowConfig config;
    config.title = QStringLiteral("Design");
    config.preview = QStringLiteral("see you at noon");
    config.time = QStringLiteral("5m");
    ChatListRow chatRow(config, &window->window);
    chatRow.resize(320, chatRow.sizeHint().height());
    chatRow.show();

    auto context = std::make_shared<MessageBubbleContext>();
    context->viewerId = QStringLiteral("me");
    ChatMessage message;
    message.id = QStringLiteral("m1");
    message.roomId = QStringLiteral("r1");
    message.senderId = QStringLiteral("u-ann");
    message.senderName = QStringLiteral("Ann Lee");
    message.content = QStringLiteral("The launch notes are ready for review");
    message.status = MessageStatus::sent;
    auto* bubble = new MessageBubble(context, &window->window);
    bubble->setLayoutWidth(1000);
    MessageBubbleInputs inputs{message};
    inputs.showAvatar = true;
    bubble->bind(inputs);
    bubble->setGeometry(0, 0, 1000, bubble->heightForWidth(1000));
    bubble->show();
    test::drainEvents();

    const QList<std::pair<QString, int>> labelsBefore = customizeLabelSizes(page.get());
    const int titleBefore = QFontInfo(chatRow.titleFont()).pixelSize();
    const int bubbleBefore = bubble->heightForWidth(1000);
    ASSERT_FALSE(labelsBefore.isEmpty());

    page->textSizeSlider()->setValue(4); // "Largest"
    test::drainEvents();
    EXPECT_EQ(page->textSizeValue()->text(), QStringLiteral("Largest"));

    const QList<std::pair<QString, int>> labelsAfter = customizeLabelSizes(page.get());
    ASSERT_EQ(labelsAfter.size(), labelsBefore.size());
    for (qsizetype i = 0; i < labelsBefore.size(); ++i) {
        if (labelsAfter[i].first != labelsBefore[i].first)
            continue; // the step's own name changed
        EXPECT_GT(labelsAfter[i].second, labelsBefore[i].second) << labelsBefore[i].first.toStdString();
    }
    EXPECT_GT(QFontInfo(chatRow.titleFont()).pixelSize(), titleBefore);
    EXPECT_GT(bubble->heightForWidth(1000), bubbleBefore);

    // Back to the default: the process-wide theme is left as the other tests expect it.
    page->textSizeSlider()->setValue(1);
    test::drainEvents();
    EXPECT_EQ(QFontInfo(chatRow.titleFont()).pixelSize(), titleBefore);
    bridge.reset();
    theme.setFontScale(1.0);
}

// A turn of the wheel over the slider, as the pointer sends it: from the window system, so an
// ignored turn goes on to the widgets under it.
void customizeWheelOver(QWidget* widget, int angle)
{
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    // sendEvent would mark it as the app's own, which never goes on to the parents.
    qApp->notify(widget, &wheel);
}

TEST_F(CustomizeSectionTest, TheWheelOverTheTextSizeScrollsThePageUnlessTheSliderHasFocus)
{
    state->read(fontScaleProvider).setScale(1.2);
    open();
    // Short enough that the page scrolls.
    page->resize(700, 300);
    QSlider* slider = page->textSizeSlider();
    ASSERT_NE(slider, nullptr);
    QScrollArea* scroll = nullptr;
    for (QWidget* up = slider->parentWidget(); up && !scroll; up = up->parentWidget())
        scroll = qobject_cast<QScrollArea*>(up);
    ASSERT_NE(scroll, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return scroll->verticalScrollBar()->maximum() > 0; }));
    // Scrolled down to the slider, so a turn up has room to scroll.
    scroll->ensureWidgetVisible(slider);
    const int top = scroll->verticalScrollBar()->value();
    ASSERT_GT(top, 0);

    customizeWheelOver(slider, 120);
    EXPECT_EQ(slider->value(), 2);
    EXPECT_DOUBLE_EQ(state->read(fontScaleProvider).state(), 1.2);
    EXPECT_LT(scroll->verticalScrollBar()->value(), top) << "the page did not scroll";

    // Focused (a click or Tab), the wheel steps the size.
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    slider->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(test::pumpUntil([&] { return slider->hasFocus(); }));
    customizeWheelOver(slider, 120);
    EXPECT_EQ(slider->value(), 3);
    EXPECT_DOUBLE_EQ(state->read(fontScaleProvider).state(), 1.3);
}

TEST_F(CustomizeSectionTest, ThePersonalSpaceHasNoChannelNoteNoLimitAndNoExperienceOffAlpha)
{
    activate(alicePersonal);
    open();
    auto* stable = channelRow("production");
    ASSERT_NE(stable, nullptr);
    EXPECT_FALSE(stable->isDisabled());
    EXPECT_EQ(noteText(), QString());
    EXPECT_EQ(page->findChild<WorkspaceAiLimitSection*>(), nullptr);
    ASSERT_FALSE(state->read(isFeatureVisibleProvider(QStringLiteral("experience"))).state());
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("customize-experience-pro")), nullptr);
    ASSERT_NE(shown<QLabel>(QStringLiteral("customize-env")), nullptr);
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("customize-env"))->text(), QStringLiteral("APP_ENV: staging"));
}

TEST_F(CustomizeSectionTest, AnAdminSeesTheWorkspaceNoteAndItsAiLimit)
{
    activate(acme);
    open();
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return noteText() == QStringLiteral("Applies to everyone in Acme."); }));
    auto* limit = shown<WorkspaceAiLimitSection>(QStringLiteral("customize-ai-limit"));
    ASSERT_NE(limit, nullptr);
    EXPECT_EQ(limit->teamId(), acme);
    EXPECT_FALSE(channelRow("beta")->isDisabled());
}

TEST_F(CustomizeSectionTest, APlainMemberSeesDisabledChannelsAndWhoSetsThem)
{
    signedIn = bob;
    signInAndFetch(bob);
    activate(acme);
    open();
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] {
        return noteText() == QStringLiteral("Set by Acme's admins for everyone here. Ask an admin to change it.");
    }));
    for (const char* channel : {"production", "beta", "alpha"}) {
        auto* row = channelRow(channel);
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(row->isDisabled());
        row->activate();
    }
    test::drainEvents();
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/teams/") + acme + QStringLiteral("/build-channel")).isEmpty());
    EXPECT_EQ(page->findChild<WorkspaceAiLimitSection*>(), nullptr);
}

TEST_F(CustomizeSectionTest, ARefusedChannelGoesBackAndSaysSo)
{
    backend->overrideRoute("PATCH", QStringLiteral("/api/v1/teams/") + acme + QStringLiteral("/build-channel"),
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "Down"}}));
    activate(acme);
    open();
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return channelRow("production") && channelRow("production")->isSelected(); }));
    test::waitForTask(page->setChannel(BuildChannel::beta));
    EXPECT_EQ(window->snacks->currentText(), QStringLiteral("Couldn't change the build channel."));
    EXPECT_EQ(state->read(buildChannelProvider).state(), BuildChannel::production);
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] {
        auto* stable = channelRow("production");
        auto* beta = channelRow("beta");
        return stable && beta && stable->isSelected() && !beta->isSelected();
    }));
}

TEST_F(CustomizeSectionTest, OnAlphaTheExperienceRowsFollowTheStore)
{
    activate(alicePersonal);
    test::waitForTask(state->read(buildChannelProvider).setChannel(BuildChannel::alpha));
    Preferences::instance().setString(QStringLiteral("experience"), QStringLiteral("turbo"));
    open();
    auto* pro = shown<SettingsOptionRow>(QStringLiteral("customize-experience-pro"));
    ASSERT_NE(pro, nullptr);
    EXPECT_TRUE(pro->isSelected());
    shown<SettingsOptionRow>(QStringLiteral("customize-experience-glide"))->activate();
    EXPECT_EQ(state->read(experienceProvider).state(), Experience::glide);
    EXPECT_EQ(Preferences::instance().getString(QStringLiteral("experience")), QStringLiteral("glide"));
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] {
        auto* glide = page->findChild<SettingsOptionRow*>(QStringLiteral("customize-experience-glide"));
        return glide && glide->isSelected();
    }));
}

namespace customize_section_test {
inline const Provider<ValueNotifier<std::optional<QString>>> memoryTestActiveProvider{
    "memoryTestActiveProvider",
    [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<QString>>>(std::nullopt); }};
} // namespace customize_section_test

TEST(MemorySectionTest, OpenAppearsOnceTheWorkspaceIsKnownAndGoesToTheDocuments)
{
    using customize_section_test::memoryTestActiveProvider;
    StateContainer window;
    StateContainer scope(window, {activeWorkspaceTeamIdProvider.overrideWith(
                                     [](Watch& w) { return w.watch(memoryTestActiveProvider); })});
    QStringList went;
    MemorySection page(scope, [&went](const QString& to) { went.append(to); });
    page.show();
    EXPECT_EQ(page.openButton(), nullptr);
    EXPECT_EQ(page.findChild<QWidget*>(QStringLiteral("memory-documents-open")), nullptr);
    ASSERT_NE(page.findChild<QLabel*>(QStringLiteral("memory-explanation")), nullptr);

    scope.read(memoryTestActiveProvider).setState(QStringLiteral("team-1"));
    test::drainEvents();
    AppButton* open = page.findChild<AppButton*>(QStringLiteral("memory-documents-open"));
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(open->isVisibleTo(&page));
    EXPECT_EQ(open->label(), QStringLiteral("Open"));
    open->activate();
    EXPECT_EQ(went, QStringList{QStringLiteral("/documents")});
}

} // namespace tolvik
