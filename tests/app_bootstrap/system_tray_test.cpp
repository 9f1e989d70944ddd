// The tray's item over "tolvik/menu_bar" and the tray logic over a recording fake host.
#include "app_bootstrap/tray/menu_bar_item.h"
#include "app_bootstrap/tray/quit_confirm.h"
#include "app_bootstrap/tray/system_tray.h"
#include "app_bootstrap/window/main_window.h"

#include "platform/host_channels.h"
#include "services/meetings/meeting_capture_service.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/release_gate.h"
#include "support/wait_for_task.h"
#include "utils/async/spawn.h"
#include "widgets/ui/controls/app_button.h"

#include <nlohmann/json.hpp>

#include <QFile>
#include <QImage>
#include <QShortcut>
#include <QTest>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// A host that records every call on "tolvik/menu_bar" and can hold a quit confirmation open.
class RecordingMenuBar
{
public:
    RecordingMenuBar()
    {
        channels.setHandler(QStringLiteral("tolvik/menu_bar"), [this](QString method, Json args) -> QCoro::Task<Json> {
            calls.emplace_back(method, args);
            if (method == QLatin1String("setMenu"))
                menu = args["rows"];
            co_return Json();
        });
    }
    std::vector<QString> methods() const
    {
        std::vector<QString> names;
        for (const auto& [method, args] : calls)
            names.push_back(method);
        return names;
    }
    int count(const char* method) const
    {
        return int(std::count_if(calls.begin(), calls.end(), [&](const auto& call) { return call.first == QLatin1String(method); }));
    }
    QStringList labels() const
    {
        QStringList texts;
        for (const Json& row : menu)
            texts.push_back(row.contains("separator") ? QStringLiteral("---") : QString::fromStdString(row["label"].get<std::string>()));
        return texts;
    }
    int idOf(const QString& label) const
    {
        for (const Json& row : menu)
            if (!row.contains("separator") && QString::fromStdString(row["label"].get<std::string>()) == label)
                return row["id"].get<int>();
        return -1;
    }
    void click(int id) { (void)test::waitForTask(channels.callApp(QStringLiteral("tolvik/menu_bar"), QStringLiteral("clicked"), Json{{"id", id}})); }

    HostChannels channels;
    std::vector<std::pair<QString, Json>> calls;
    Json menu = Json::array();
};

QCoro::Task<void> trayCount(int& counter)
{
    ++counter;
    co_return;
}

TEST(MenuBarItemTest, RowIdsGoOnAcrossMenusAndOnlyTheMenuBeforeStillCounts)
{
    RecordingMenuBar host;
    MenuBarItem item(host.channels);
    int first = 0;
    int second = 0;
    std::vector<TrayRow> rows;
    rows.push_back({QStringLiteral("One"), [&first] { return trayCount(first); }, std::nullopt});
    rows.push_back({QString(), {}, std::nullopt});
    rows.push_back({QStringLiteral("Two"), {}, std::nullopt});
    rows.push_back({QStringLiteral("Three"), [&first] { return trayCount(first); }, true});
    test::waitForTask(item.setMenu(std::move(rows)));
    ASSERT_EQ(host.menu.size(), 4u);
    EXPECT_EQ(host.menu[0], (Json{{"id", 1}, {"label", "One"}, {"enabled", true}, {"checked", nullptr}}));
    EXPECT_EQ(host.menu[1], (Json{{"separator", true}}));
    EXPECT_EQ(host.menu[2], (Json{{"id", 2}, {"label", "Two"}, {"enabled", false}, {"checked", nullptr}})) << "no callback: disabled";
    EXPECT_EQ(host.menu[3]["id"], 3);
    EXPECT_EQ(host.menu[3]["checked"], true);

    test::waitForTask(item.setMenu({{QStringLiteral("Four"), [&second] { return trayCount(second); }, std::nullopt}}));
    EXPECT_EQ(host.menu[0]["id"], 4) << "ids continue after the first menu's";
    host.click(1); // the menu just replaced: the host may have sent it before the new one arrived
    EXPECT_EQ(first, 1);
    host.click(2); // a disabled row has no action
    EXPECT_EQ(first, 1);
    test::waitForTask(item.setMenu({{QString(), {}, std::nullopt}}));
    host.click(1); // two menus old
    host.click(4);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);

    // Row 0 is a separator: nothing to relabel.
    const int before = host.count("relabel");
    test::waitForTask(item.relabel(0, QStringLiteral("x")));
    test::waitForTask(item.relabel(5, QStringLiteral("x")));
    EXPECT_EQ(host.count("relabel"), before);
}

TEST(MenuBarItemTest, AnIconFileIsReadOnce)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("icon.png"));
    {
        QImage image(4, 4, QImage::Format_ARGB32);
        image.fill(Qt::black);
        ASSERT_TRUE(image.save(path, "PNG"));
    }
    RecordingMenuBar host;
    MenuBarItem item(host.channels);
    test::waitForTask(item.show(TrayImage::file(path), true, QStringLiteral("Tolvik")));
    test::waitForTask(item.setIcon(TrayImage::file(path), true));
    EXPECT_EQ(item.imageReads(), 1);
    EXPECT_EQ(host.calls.front().second["tooltip"], "Tolvik");
    EXPECT_FALSE(host.calls.front().second["icon"].get<std::string>().empty());
}

class SystemTrayTest : public ::testing::Test
{
protected:
    SystemTrayTest()
    {
        SystemTray::Parts parts;
        parts.channels = &host.channels;
        parts.clock = &clock;
        parts.scheduler = &clock;
        parts.iconFolder = icons.path();
        parts.showMainWindow = [this] { ++shown; };
        parts.destroyMainWindow = [this] { ++destroyed; };
        parts.capture = [this] { return &capture; };
        parts.openDocument = [this](const QString& id) { opened.push_back(id); };
        parts.workspaceName = [this](const QString& id) -> std::optional<QString> {
            lookedUp.push_back(id);
            return id == QLatin1String("w1") ? std::optional<QString>(QStringLiteral("Acme")) : std::nullopt;
        };
        tray = std::make_unique<SystemTray>(std::move(parts));
        tray->confirmTrayQuit = [this]() -> QCoro::Task<bool> {
            ++asked;
            co_await answer.wait();
            co_return answerYes;
        };
    }
    static TrackerSummary summary(const char* label, std::optional<Instant> since = std::nullopt)
    {
        return {TrackerDot::tracking, QString::fromUtf8(label), since};
    }

    static LiveCapture live(std::optional<QString> workspaceId)
    {
        LiveCapture recording;
        recording.recordingId = QStringLiteral("r1");
        recording.title = QStringLiteral("Zoom");
        recording.workspaceId = std::move(workspaceId);
        return recording;
    }

    RecordingMenuBar host;
    test::FakeClock clock;
    QTemporaryDir icons;
    MeetingCaptureService capture;
    QStringList lookedUp;
    QStringList opened;
    std::unique_ptr<SystemTray> tray;
    test::ReleaseGate answer;
    bool answerYes = false;
    int asked = 0;
    int shown = 0;
    int destroyed = 0;
};

TEST_F(SystemTrayTest, ASummaryChangeRelabelsRowZeroAndNoSummaryDropsTheRow)
{
    test::waitForTask(tray->initSystemTray());
    EXPECT_EQ(host.count("show"), 1);
    EXPECT_EQ(host.labels().front(), QStringLiteral("Open Tolvik"));
    EXPECT_EQ(host.labels().back(), QStringLiteral("Quit Tolvik"));

    tray->updateTrackerTray(summary("Tracking"));
    test::waitForTask(tray->settled());
    ASSERT_EQ(host.count("setMenu"), 2);
    EXPECT_EQ(host.labels()[0], QStringLiteral("Tracking"));
    EXPECT_EQ(host.labels()[1], QStringLiteral("---"));

    tray->updateTrackerTray(summary("Unsorted"));
    test::waitForTask(tray->settled());
    EXPECT_EQ(host.count("setMenu"), 2) << "no rebuild for a changed label";
    ASSERT_EQ(host.count("relabel"), 1);
    EXPECT_EQ(host.calls.back().second, (Json{{"id", host.menu[0]["id"]}, {"label", "Unsorted"}}));

    tray->updateTrackerTray(std::nullopt);
    test::waitForTask(tray->settled());
    EXPECT_EQ(host.count("setMenu"), 3);
    EXPECT_EQ(host.labels().front(), QStringLiteral("Open Tolvik")) << "the row and its separator went";
}

TEST_F(SystemTrayTest, TheTrackerRowsClockIsRefreshedEveryFifteenSecondsWhenItChanges)
{
    test::waitForTask(tray->initSystemTray());
    tray->updateTrackerTray(summary("Tracking", clock.now()));
    test::waitForTask(tray->settled());
    EXPECT_EQ(host.labels()[0], QStringLiteral("Tracking   0:00"));
    clock.advanceMs(SystemTray::kRelabelMs);
    test::waitForTask(tray->settled());
    EXPECT_EQ(host.count("relabel"), 0) << "the text did not change";
    clock.advanceMs(4 * SystemTray::kRelabelMs);
    test::waitForTask(tray->settled());
    ASSERT_EQ(host.count("relabel"), 1);
    EXPECT_EQ(host.calls.back().second["label"], "Tracking   0:01");
}

TEST_F(SystemTrayTest, TheDotIsDrawnOncePerDotAndNoneShowsThePlainIcon)
{
    test::waitForTask(tray->initSystemTray());
    tray->updateTrackerTray(summary("Tracking"));
    test::waitForTask(tray->settled());
    EXPECT_TRUE(QFile::exists(icons.filePath(QStringLiteral("brisko_tray_tracking_light.png"))));
    ASSERT_EQ(host.count("setIcon"), 1);
    EXPECT_EQ(host.calls.back().second["template"], true);
    TrackerSummary needs = summary("Unsorted");
    needs.dot = TrackerDot::needsYou;
    tray->updateTrackerTray(needs);
    test::waitForTask(tray->settled());
    tray->updateTrackerTray(summary("Tracking"));
    test::waitForTask(tray->settled());
    EXPECT_EQ(host.count("setIcon"), 3);
    tray->updateTrackerTray(std::nullopt);
    test::waitForTask(tray->settled());
    EXPECT_TRUE(QFile::exists(icons.filePath(QStringLiteral("brisko_tray_needsYou_light.png"))));
    ASSERT_EQ(host.count("setIcon"), 4);
    // The plain icon again, under its asset name: each icon's bytes went once per key.
    EXPECT_EQ(host.calls.back().second["template"], true);
}

TEST_F(SystemTrayTest, QuittingAsksOnceAndANoChangesNothing)
{
    test::waitForTask(tray->initSystemTray());
    int hooked = 0;
    tray->trayQuitHook = [&hooked]() -> QCoro::Task<void> {
        ++hooked;
        throw std::runtime_error("the tracker could not stop");
    };
    const int quitRow = host.menu.back()["id"].get<int>();
    // The first click opens the confirmation; a second click meanwhile does nothing.
    auto firstClick = host.channels.callApp(QStringLiteral("tolvik/menu_bar"), QStringLiteral("clicked"), Json{{"id", quitRow}});
    ASSERT_TRUE(test::pumpUntil([&] { return asked == 1; }, 5000));
    host.click(quitRow);
    EXPECT_EQ(asked, 1);
    answerYes = false;
    answer.release();
    (void)test::waitForTask(std::move(firstClick));
    EXPECT_FALSE(tray->quitting());
    EXPECT_EQ(hooked, 0);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(host.count("remove"), 0);

    // Asked again: yes quits even though the tracker's stop hook fails.
    answerYes = true;
    answer.release();
    host.click(quitRow);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(tray->quitting());
    EXPECT_EQ(hooked, 1);
    EXPECT_EQ(host.count("remove"), 1);
    EXPECT_EQ(destroyed, 1);
    // After quitting began, pushes change nothing.
    const size_t calls = host.calls.size();
    tray->updateTrackerTray(summary("Tracking"));
    test::waitForTask(tray->settled());
    EXPECT_EQ(host.calls.size(), calls);
}

TEST_F(SystemTrayTest, TheRecordingsWorkspaceIsNamedFromTheSessionsWorkspaces)
{
    test::waitForTask(tray->initSystemTray());
    capture.setLiveCapture(live(QStringLiteral("w1")));
    test::waitForTask(tray->settled());
    EXPECT_TRUE(host.labels().contains(QString::fromUtf8("Workspace: Acme \u00B7 Change\u2026"))) << host.labels().join(u'|').toStdString();
    EXPECT_EQ(lookedUp, QStringList{QStringLiteral("w1")});

    // A workspace the account does not know, and a recording without one (never looked up).
    capture.setLiveCapture(live(QStringLiteral("gone")));
    test::waitForTask(tray->settled());
    EXPECT_TRUE(host.labels().contains(QString::fromUtf8("Pick a workspace\u2026")));
    capture.setLiveCapture(live(std::nullopt));
    test::waitForTask(tray->settled());
    EXPECT_TRUE(host.labels().contains(QString::fromUtf8("Pick a workspace\u2026")));
    EXPECT_EQ(lookedUp, (QStringList{QStringLiteral("w1"), QStringLiteral("gone")}));

    // A change of the recordings kept on this device (the held ones among them) rebuilds too.
    const int menus = host.count("setMenu");
    capture.refreshOnDevice();
    test::waitForTask(tray->settled());
    EXPECT_EQ(host.count("setMenu"), menus + 1);
}

TEST_F(SystemTrayTest, OpenNotepadAndRecordMeetingGoThroughTheCaptureService)
{
    int inPerson = 0;
    capture.onRecordInPerson = [&inPerson] { ++inPerson; };
    capture.setAvailable(true);
    test::waitForTask(tray->initSystemTray());
    const int record = host.idOf(QStringLiteral("Record meeting"));
    ASSERT_GT(record, 0) << host.labels().join(u'|').toStdString();
    host.click(record);
    EXPECT_EQ(shown, 1) << "the window comes forward first";
    EXPECT_EQ(inPerson, 1);

    LiveCapture withNotes = live(std::nullopt);
    withNotes.notesDocumentId = QStringLiteral("doc-1");
    capture.setLiveCapture(withNotes);
    test::waitForTask(tray->settled());
    const int notepad = host.idOf(QStringLiteral("Open notepad"));
    ASSERT_GT(notepad, 0) << host.labels().join(u'|').toStdString();
    EXPECT_EQ(host.idOf(QStringLiteral("Record meeting")), -1);
    host.click(notepad);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(opened, QStringList{QStringLiteral("doc-1")});

    // The notes went before the click reached the row (a click on the menu just replaced still
    // runs its row): nothing opens.
    capture.setLiveCapture(live(std::nullopt));
    host.click(notepad);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(opened.size(), 1);
    test::waitForTask(tray->settled());
}

TEST_F(SystemTrayTest, TheWindowsQuitShortcutQuitsAsTheTraysRowDoes)
{
    test::waitForTask(tray->initSystemTray());
    int hooked = 0;
    tray->trayQuitHook = [&hooked]() -> QCoro::Task<void> {
        ++hooked;
        co_return;
    };
    MainWindow window;
    window.setQuitAction([this, &window] { spawn(quitTolvik(tray.get(), &window), "quit"); });
    auto* shortcut = window.findChild<QShortcut*>(QStringLiteral("quitShortcut"));
    ASSERT_TRUE(shortcut);
    Q_EMIT shortcut->activated();
    ASSERT_TRUE(test::pumpUntil([&] { return asked == 1; }, 5000));
    // The tray's row while the window asks, and Ctrl+Q again: one question at a time.
    host.click(host.menu.back()["id"].get<int>());
    Q_EMIT shortcut->activated();
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, 1);
    answerYes = true;
    answer.release();
    ASSERT_TRUE(test::pumpUntil([&] { return destroyed == 1; }, 5000));
    EXPECT_EQ(hooked, 1) << "the tracker stopped in order";
    EXPECT_EQ(host.count("remove"), 1);
}

TEST(TrayQuit, WithoutATrayTheWindowAsksTheSameQuestion)
{
    MainWindow window;
    window.resize(800, 600);
    window.show();
    bool done = false;
    spawn([](QWidget* in, bool& finished) -> QCoro::Task<void> {
        co_await quitTolvik(nullptr, in);
        finished = true;
    }(&window, done),
          "quit");
    AppButton* cancel = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] {
        for (AppButton* button : window.findChildren<AppButton*>())
            if (button->isVisible() && button->label() == QLatin1String("Cancel"))
                cancel = button;
        return cancel != nullptr;
    }, 5000));
    bool titled = false;
    for (QWidget* child : window.findChildren<QWidget*>())
        if (const QVariant text = child->property("text"); text.isValid() && text.toString() == QLatin1String("Quit Tolvik?"))
            titled = true;
    EXPECT_TRUE(titled);
    QTest::mouseClick(cancel, Qt::LeftButton, {}, cancel->rect().center());
    ASSERT_TRUE(test::pumpUntil([&] { return done; }, 5000)) << "Cancel answers, and nothing quits";
}

TEST(TrayMenuEntries, RecordingRowsFollowTheRecording)
{
    TrayMenuState state;
    state.meetingsAvailable = true;
    const auto labels = [](const TrayMenuState& s) {
        QStringList texts;
        for (const TrayEntry& entry : trayMenuEntries(s))
            texts.push_back(entry.text());
        return texts;
    };
    EXPECT_EQ(labels(state), (QStringList{"Open Tolvik", "Open Wendo", "---", "Record meeting", "---", "Record screen",
                                          "Record screen + audio", "---", "Quit Tolvik"}));
    TrayRecording recording;
    recording.recordingId = QStringLiteral("r1");
    recording.title = QStringLiteral("Zoom");
    recording.clock = QStringLiteral("1:05");
    recording.hasRoom = true;
    recording.workspacePicked = false;
    state.capture = recording;
    state.neverRecordApp = QStringLiteral("Zoom");
    const QStringList live = labels(state);
    EXPECT_EQ(live.mid(0, 4), (QStringList{"Zoom", QString::fromUtf8("Recording 1:05 \u00B7 workspace not picked"), "---", "Open meeting"}));
    EXPECT_TRUE(live.contains(QStringLiteral("Stop recording for everyone")));
    EXPECT_TRUE(live.contains(QStringLiteral("Never record Zoom")));
    EXPECT_TRUE(live.contains(QString::fromUtf8("Pick a workspace\u2026")));
    EXPECT_FALSE(live.contains(QStringLiteral("Record meeting")));

    state.capture->hasRoom = false;
    state.capture->kind = QStringLiteral("in_person");
    state.screenState = TrayScreenState::paused;
    state.screenAudio = true;
    state.held = {{QStringLiteral("h1"), QStringLiteral("Teams")}};
    const std::vector<TrayEntry> entries = trayMenuEntries(state);
    QStringList texts;
    for (const TrayEntry& entry : entries)
        texts.push_back(entry.text());
    EXPECT_TRUE(texts.contains(QStringLiteral("Stop recording")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Open meeting")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Never record Zoom"))) << "only a call's app";
    EXPECT_TRUE(texts.contains(QString::fromUtf8("Pick where the Teams call goes\u2026")));
    const auto audio = std::find_if(entries.begin(), entries.end(), [](const TrayEntry& e) { return e.label == QLatin1String("Screen + Audio"); });
    ASSERT_NE(audio, entries.end());
    EXPECT_EQ(audio->checked, true);
    EXPECT_FALSE(texts.contains(QStringLiteral("Record screen")));
    EXPECT_EQ(trayCaptureClock(65), QStringLiteral("1:05"));
    EXPECT_EQ(trayCaptureClock(3725), QStringLiteral("1:02:05"));
}

} // namespace
} // namespace tolvik
