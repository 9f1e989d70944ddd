#include "screens/linked_work/room_computer_section.h"

#include "api_context.h"
#include "core/computers/terminal_routes.h"
#include "core/links/desktop_links.h"
#include "dev_backend.h"
#include "providers/computers/room_computer.h"
#include "providers/state/state_container.h"
#include "store.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/ui/snack_window.h"
#include "widgets/ui/controls/app_button.h"

#include <QScopeGuard>
#include <QUrl>
#include <gtest/gtest.h>

namespace tolvik {
namespace {

CloudComputer computer(const char* status, QStringList repositories = {}, std::optional<QString> reason = std::nullopt,
                       std::optional<QString> preview = std::nullopt)
{
    CloudComputer made;
    made.computerId = QStringLiteral("c1");
    made.status = QString::fromLatin1(status);
    made.repositories = std::move(repositories);
    made.reason = std::move(reason);
    made.previewUrl = std::move(preview);
    return made;
}

TEST(RoomComputerRowTest, EachStateShowsItsCase)
{
    using Control = RoomComputerRow::Control;
    struct Case
    {
        const char* name;
        RoomComputerState state;
        QString title;
        std::optional<QString> subtitle;
        QList<Control> controls;
        bool checklist;
    };
    const QString mine = QStringLiteral("This thread's computer");
    const QString later = QStringLiteral("Wendo sets it up when it first needs it");
    const QString unread = QStringLiteral("Couldn't load this thread's computer.");
    const Case cases[] = {
        {"setting up without a start", {computer("setting_up"), std::nullopt, false}, QStringLiteral("Starting…"),
         std::nullopt, {}, true},
        {"a start under way", {std::nullopt, std::nullopt, true}, QStringLiteral("Starting…"), std::nullopt, {}, true},
        {"none yet", {}, mine, later, {Control::terminal}, false},
        {"failed without a reason", {computer("failed"), std::nullopt, false}, mine, later, {Control::terminal}, false},
        {"failed with a reason", {computer("failed", {}, QStringLiteral("Out of disk")), std::nullopt, false}, mine,
         QStringLiteral("Out of disk"), {Control::terminal}, false},
        {"ready, no repositories", {computer("ready"), std::nullopt, false}, mine, std::nullopt, {Control::terminal},
         false},
        {"ready with two and a preview",
         {computer("spare", {QStringLiteral("api"), QStringLiteral("web")}, std::nullopt, QStringLiteral("http://x")),
          std::nullopt, false},
         mine, QStringLiteral("api, web"), {Control::terminal, Control::preview}, false},
        {"busy with a time", {std::nullopt, TerminalComputersBusy{QStringLiteral("2026-01-05T15:05:00Z")}, false},
         QStringLiteral("Every computer is busy"), busyRetryText(QStringLiteral("2026-01-05T15:05:00Z")), {}, false},
        {"busy without a time", {std::nullopt, TerminalComputersBusy{}, false}, QStringLiteral("Every computer is busy"),
         QStringLiteral("Try again in a few minutes"), {Control::retry}, false},
        {"ready while a busy notice is held", {computer("ready"), TerminalComputersBusy{}, false}, mine, std::nullopt,
         {Control::terminal}, false},
        {"a failed read with nothing known", {std::nullopt, std::nullopt, false, unread}, mine, unread,
         {Control::reload, Control::terminal}, false},
        {"a failed read beside a known computer", {computer("ready", {QStringLiteral("api")}), std::nullopt, false, unread},
         mine, QStringLiteral("api"), {Control::terminal}, false},
        {"a failed read while busy", {std::nullopt, TerminalComputersBusy{}, false, unread},
         QStringLiteral("Every computer is busy"), QStringLiteral("Try again in a few minutes"), {Control::retry}, false},
    };
    for (const Case& c : cases) {
        const RoomComputerRow row = roomComputerRow(c.state);
        EXPECT_EQ(row.title, c.title) << c.name;
        EXPECT_EQ(row.subtitle, c.subtitle) << c.name;
        EXPECT_EQ(row.controls, c.controls) << c.name;
        EXPECT_EQ(row.checklist, c.checklist) << c.name;
    }
    EXPECT_TRUE(busyRetryText(QStringLiteral("2026-01-05T15:05:00Z")).startsWith(QStringLiteral("Wendo tries again at ")));
    EXPECT_EQ(roomComputerRow({computer("setting_up"), std::nullopt, false}).checklistStep,
              QStringLiteral("Getting this thread's computer"));
}

// Ada's room on the stand-in.
class RoomComputerSectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.signIn(ada);
        roomId = process.backend()->createRoom(QStringLiteral("group"), QStringLiteral("Launch"), QString(),
                                               ada.account().userId, {ada.account().userId});
    }

    RoomComputerSection* make()
    {
        RoomComputerSectionHooks hooks;
        hooks.say = [this](const QString& text, bool) { messages.append(text); };
        hooks.go = [this](const QString& location) { went.append(location); };
        section = std::make_unique<RoomComputerSection>(window.state(), roomId, std::move(hooks), &snacks.window);
        section->show();
        return section.get();
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    test::SnackWindow snacks;
    QString roomId;
    QStringList messages;
    QStringList went;
    std::unique_ptr<RoomComputerSection> section;
};

TEST_F(RoomComputerSectionTest, AStartRefusedAsBusyShowsTheBusyCaseWithoutAMessage)
{
    devbackend::standInSetCloudComputersBusy(process.backend()->store(), true);
    RoomComputerSection* shown = make();
    shown->openTerminal();
    ASSERT_TRUE(test::pumpUntil([&] { return shown->row().shownCase == RoomComputerRow::Case::busy; }));
    EXPECT_EQ(shown->row().controls, QList<RoomComputerRow::Control>{RoomComputerRow::Control::retry});
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(went.isEmpty());
}

TEST_F(RoomComputerSectionTest, AFailedReadIsToldNotANewComputerAndRetryReadsItAtOnce)
{
    const QString path = QStringLiteral("/api/v1/rooms/") + roomId + QStringLiteral("/computer");
    devbackend::ScriptedAnswer down = devbackend::ScriptedAnswer::json(500, Json{{"detail", "Down"}});
    down.times = 0;
    process.backend()->overrideRoute("GET", path, down);
    RoomComputerSection* shown = make();
    ASSERT_TRUE(test::pumpUntil([&] { return shown->row().shownCase == RoomComputerRow::Case::failed; }));
    EXPECT_EQ(shown->row().subtitle, QStringLiteral("Couldn't load this thread's computer."));

    process.backend()->clearOverrides();
    devbackend::standInPutRoomComputer(process.backend()->store(), roomId,
                                       Json{{"computer_id", "cloud-1"}, {"status", "ready"}, {"kind", "room"},
                                            {"room_id", roomId.toStdString()}, {"repositories", Json::array({"api"})}});
    auto* reload = shown->findChild<AppButton*>(QStringLiteral("room-computer-reload"));
    ASSERT_NE(reload, nullptr);
    reload->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return shown->row().shownCase == RoomComputerRow::Case::computer; }));
    EXPECT_EQ(shown->row().subtitle, QStringLiteral("api"));
    EXPECT_FALSE(window.state().read(roomComputerProvider(roomId)).state().readError);
}

TEST_F(RoomComputerSectionTest, AStartOpensTheNewTerminal)
{
    RoomComputerSection* shown = make();
    shown->openTerminal();
    ASSERT_TRUE(test::pumpUntil([&] { return !went.isEmpty() || !messages.isEmpty(); }, 8000));
    ASSERT_EQ(went.size(), 1) << (messages.isEmpty() ? std::string() : messages.front().toStdString());
    EXPECT_TRUE(went.front().startsWith(QStringLiteral("/runs/")));
    EXPECT_TRUE(went.front().endsWith(QStringLiteral("/terminal")));
}

TEST_F(RoomComputerSectionTest, ThePreviewGoesToTheDesktopOnlyAsAWebAddress)
{
    QStringList opened;
    bool accept = true;
    setWebLinkOpener([&](const QUrl& url) {
        opened.append(url.toString());
        return accept;
    });
    const auto restore = qScopeGuard([] { setWebLinkOpener({}); });
    Json ready{{"computer_id", "c1"}, {"status", "ready"}, {"kind", "room"}, {"room_id", roomId.toStdString()},
               {"preview_url", "http://127.0.0.1/preview/c1"}, {"created_at", "2026-01-05T10:00:00Z"}};
    devbackend::standInPutRoomComputer(process.backend()->store(), roomId, ready);
    RoomComputerSection* shown = make();
    ASSERT_TRUE(test::pumpUntil([&] { return shown->row().controls.contains(RoomComputerRow::Control::preview); }));
    shown->openPreview();
    ASSERT_TRUE(test::pumpUntil([&] { return !opened.isEmpty() || !messages.isEmpty(); }));
    ASSERT_FALSE(opened.isEmpty()) << messages.join(QStringLiteral(";")).toStdString();
    EXPECT_TRUE(opened.front().startsWith(QStringLiteral("http://")));
    EXPECT_TRUE(messages.isEmpty());

    accept = false;
    shown->openPreview();
    ASSERT_TRUE(test::pumpUntil([&] { return !messages.isEmpty(); }));
    EXPECT_EQ(messages.front(), QStringLiteral("Could not open the preview"));
}

} // namespace
} // namespace tolvik
