// The Linux tracker host: X11 windows the test makes on a real server (xvfb-run), session services
// the test stands in for on a private bus (dbus-run-session), and the readers of what they send.
#include "platform/linux/tracker_signals/linux_tracker_host.h"
#include "platform/linux/tracker_signals/tracker_signal_reading.h"
#include "platform/linux/tracker_signals/tracker_x11_watch.h"


#include "services/desktop_tracker/tracker_engine.h"
#include "services/desktop_tracker/tracker_signals.h"
#include "support/fakes/fake_stream_watch.h"
#include "support/fakes/fake_tracker_session.h"
#include "support/fakes/stub_notification_server.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "platform/host_channels.h"

#include <nlohmann/json.hpp>

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#if TOLVIK_HAS_XCB
#include <xcb/xcb.h>
#include <unistd.h>
#endif

namespace tolvik {
namespace {

using namespace tracker_reading;

std::vector<Json> hostSignalsOf(const std::vector<Json>& all, const char* type)
{
    std::vector<Json> kept;
    for (const Json& signal : all)
        if (signal.value("type", "") == type)
            kept.push_back(signal);
    return kept;
}

LinuxTrackerHost::Options hostQuietOptions(const QString& sessionType)
{
    LinuxTrackerHost::Options options;
    options.sessionType = sessionType;
    options.systemBus = QDBusConnection(QStringLiteral("tracker-test-none"));
    options.sessionBus = QDBusConnection(QStringLiteral("tracker-test-none"));
    options.pollMs = 3600 * 1000;
    options.listOpenWindows = false;
    return options;
}

TEST(TrackerSignalReading, ClassesTitlesAndDesktopEntries)
{
    const std::pair<const char*, const char*> classes[] = {
        {"Firefox", "org.mozilla.firefox"}, {"code", "com.microsoft.VSCode"}, {"Gnome-terminal", "org.gnome.Terminal"},
        {"konsole", "org.kde.konsole"}, {"XTerm", "xterm"}, {"Tilix", "com.gexperts.Tilix"},
        {"foot", "org.codeberg.dnkl.foot"}, {"Gimp-2.10", "gimp-2.10"}};
    for (const auto& [klass, id] : classes)
        EXPECT_EQ(appIdForClass(QString::fromLatin1(klass)), QString::fromLatin1(id)) << klass;
    // Every terminal the table names is one the engine knows as a terminal.
    for (const char* terminal : {"gnome-terminal", "konsole", "xterm", "tilix", "foot", "xfce4-terminal"})
        EXPECT_TRUE(isTrackerTerminal(appIdForClass(QString::fromLatin1(terminal)), QString())) << terminal;

    EXPECT_EQ(classOfWmClass(QByteArrayView("navigator\0firefox\0", 18)), QStringLiteral("firefox"));
    EXPECT_EQ(classOfWmClass(QByteArrayView("xterm\0", 6)), QStringLiteral("xterm"));
    EXPECT_FALSE(classOfWmClass(QByteArrayView("\0\0", 2)));
    EXPECT_FALSE(classOfWmClass(QByteArrayView()));
    EXPECT_EQ(titleOfProperty(QByteArrayView(" Docs\0junk", 10)), QStringLiteral("Docs"));
    EXPECT_EQ(cardinalsOf(QByteArrayView("\1\0\0\0\2\0\0\0\3", 9)).size(), 2u);

    EXPECT_TRUE(isPrivateTitle(QStringLiteral("Docs — Mozilla Firefox Private Browsing")));
    EXPECT_TRUE(isPrivateTitle(QStringLiteral("Docs — Private Browsing")));
    EXPECT_TRUE(isPrivateTitle(QStringLiteral("New Tab - Chromium (Incognito)")));
    EXPECT_FALSE(isPrivateTitle(QStringLiteral("Private Browsing tips — Mozilla Firefox")));

    const std::optional<DesktopEntry> entry = desktopEntryOf(
        "[Desktop Entry]\nName[de]=Rechner\nName=Calculator\nNoDisplay=true\n[Desktop Action new]\nName=New\n");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, QStringLiteral("Calculator"));
    EXPECT_FALSE(entry->listed);
    EXPECT_FALSE(desktopEntryOf("[Other]\nName=X\n"));

    const std::optional<ProcStat> stat = procStatOf("42 (a) b (c)) S 7 42 42 34816 4242 4194304");
    ASSERT_TRUE(stat);
    EXPECT_EQ(stat->parent, 7);
    EXPECT_EQ(stat->foregroundGroup, 4242);
    EXPECT_FALSE(procStatOf("42 (a S 7"));
}

TEST(LinuxTrackerHostTest, WaylandSaysAccessibilityIsMissingAndAgentsComeFromProc)
{
    QTemporaryDir proc;
    ASSERT_TRUE(proc.isValid());
    const auto process = [&](const QString& pid, const QByteArray& comm) {
        QDir(proc.path()).mkpath(pid);
        QFile file(proc.path() + u'/' + pid + QStringLiteral("/comm"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(comm + '\n');
    };
    process(QStringLiteral("10"), "bash");
    LinuxTrackerHost::Options options = hostQuietOptions(QStringLiteral("wayland"));
    options.procRoot = proc.path();
    std::vector<Json> seen;
    LinuxTrackerHost host(options, [&](const Json& signal) { seen.push_back(signal); });
    EXPECT_FALSE(host.accessibilityGranted());
    host.start({QStringLiteral("claude")});
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), (Json{{"type", "accessibility"}, {"granted", false}}));
    EXPECT_EQ(hostSignalsOf(seen, "agentProcess"), (std::vector<Json>{{{"type", "agentProcess"}, {"running", false}}}));
    process(QStringLiteral("11"), "claude");
    host.poll();
    host.poll(); // told once a change
    EXPECT_EQ(hostSignalsOf(seen, "agentProcess").size(), 2u);
    EXPECT_EQ(hostSignalsOf(seen, "agentProcess").back()["running"], true);
    EXPECT_TRUE(hostSignalsOf(seen, "app").empty());
}


TEST(LinuxTrackerHostTest, TheMicrophoneIsInUseWhileAnotherAppRecords)
{
    test::FakeStreamWatch streams;
    LinuxTrackerHost::Options options = hostQuietOptions(QStringLiteral("wayland"));
    options.microphones = &streams;
    std::vector<Json> seen;
    LinuxTrackerHost host(options, [&](const Json& signal) { seen.push_back(signal); });
    host.start({});
    EXPECT_EQ(hostSignalsOf(seen, "mic"), (std::vector<Json>{{{"type", "mic"}, {"active", false}}}));
    streams.set({RecordingStream{7, QStringLiteral("zoom"), QStringLiteral("Zoom"), 4242}});
    streams.set({RecordingStream{7, QStringLiteral("zoom"), QStringLiteral("Zoom"), 4242},
                 RecordingStream{8, QStringLiteral("obs"), QStringLiteral("OBS"), 4243}});
    ASSERT_EQ(hostSignalsOf(seen, "mic").size(), 2u) << "told once a change";
    EXPECT_EQ(hostSignalsOf(seen, "mic").back()["active"], true);
    streams.set({});
    EXPECT_EQ(hostSignalsOf(seen, "mic").back()["active"], false);

    // Stopped, the watch is no longer heard; a new start tells the state afresh.
    host.stop();
    const size_t before = hostSignalsOf(seen, "mic").size();
    streams.set({RecordingStream{9, QStringLiteral("zoom"), QStringLiteral("Zoom"), 4244}});
    EXPECT_EQ(hostSignalsOf(seen, "mic").size(), before);
    host.start({});
    EXPECT_EQ(hostSignalsOf(seen, "mic").back()["active"], true);
}

TEST(LinuxTrackerHostTest, TheChannelCarriesTheHostsSignalsToTheApp)
{
    const QByteArray saved = qgetenv("XDG_SESSION_TYPE");
    qputenv("XDG_SESSION_TYPE", "wayland");
    {
        HostChannels channels;
        LinuxTrackerHost::install(channels);
        TrackerNative native(channels);
        std::vector<Json> seen;
        QObject::connect(&native, &TrackerNative::signalReceived, [&](const Json& signal) { seen.push_back(signal); });
        test::waitForTask(native.start({}));
        ASSERT_TRUE(test::pumpUntil([&] { return !hostSignalsOf(seen, "accessibility").empty(); }, 10000));
        EXPECT_EQ(hostSignalsOf(seen, "accessibility").front()["granted"], false);
        EXPECT_FALSE(test::waitForTask(native.requestAccessibility()));
        test::waitForTask(native.stop());
    }
    if (saved.isNull())
        qunsetenv("XDG_SESSION_TYPE");
    else
        qputenv("XDG_SESSION_TYPE", saved);
}

TEST(LinuxTrackerHostTest, InstalledAppsListTheFirstListedEntryOfEachId)
{
    QTemporaryDir first;
    QTemporaryDir second;
    const auto entry = [](const QTemporaryDir& dir, const char* id, const QByteArray& text) {
        QFile file(dir.path() + u'/' + QString::fromLatin1(id) + QStringLiteral(".desktop"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    entry(first, "org.gnome.Terminal", "[Desktop Entry]\nName=Terminal\n");
    entry(first, "hidden", "[Desktop Entry]\nName=Hidden\nHidden=true\n");
    entry(second, "org.gnome.Terminal", "[Desktop Entry]\nName=Other\n");
    entry(second, "broken", "not a desktop file");
    LinuxTrackerHost::Options options = hostQuietOptions(QStringLiteral("x11"));
    options.applicationDirs = {first.path(), second.path()};
    LinuxTrackerHost host(options, [](const Json&) {});
    EXPECT_EQ(host.installedApps(), Json::parse(R"([{"id":"org.gnome.Terminal","name":"Terminal"}])"));
}

TEST(LinuxTrackerHostTest, InstalledAppsCarryTheIdsTheSignalsReport)
{
    QTemporaryDir dir;
    const auto entry = [&dir](const char* id, const QByteArray& text) {
        QFile file(dir.path() + u'/' + QString::fromLatin1(id) + QStringLiteral(".desktop"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    entry("code", "[Desktop Entry]\nName=Visual Studio Code\n");
    entry("firefox", "[Desktop Entry]\nName=Firefox\n");
    entry("org.gnome.Nautilus", "[Desktop Entry]\nName=Files\n");
    entry("settings", "[Desktop Entry]\nName=Settings\nNoDisplay=true\n");
    LinuxTrackerHost::Options options = hostQuietOptions(QStringLiteral("x11"));
    options.applicationDirs = {dir.path()};
    LinuxTrackerHost host(options, [](const Json&) {});
    // The windows of these report "code" and "firefox" as their class.
    EXPECT_EQ(host.installedApps(), Json::parse(R"([{"id":"com.microsoft.VSCode","name":"Visual Studio Code"},
                                                   {"id":"org.mozilla.firefox","name":"Firefox"},
                                                   {"id":"org.gnome.Nautilus","name":"Files"}])"));
}

// A never rule is stored under the id the editor lists; the windows of each of these report the
// class in the second column, so the listed id must be the one that class maps to.
TEST(LinuxTrackerHostTest, InstalledAppIdsMatchTheirWindowsClasses)
{
    struct Case
    {
        const char* file;
        const char* text;
        const char* windowClass; // nullptr: not listed
    };
    const Case cases[] = {
        {"debian-xterm", "[Desktop Entry]\nName=XTerm\nExec=xterm\n", "XTerm"},
        {"debian-uxterm", "[Desktop Entry]\nName=UXTerm\nExec=uxterm\n", "UXTerm"},
        {"gimp", "[Desktop Entry]\nName=GIMP\nExec=env GDK_BACKEND=x11 /usr/bin/gimp-2.10 %U\nStartupWMClass=Gimp-2.10\n", "Gimp-2.10"},
        {"my-notes", "[Desktop Entry]\nName=Notes\nExec=\"/opt/notes app/notes\" --new\n", "notes"},
        {"org.gnome.Terminal", "[Desktop Entry]\nName=Terminal\nExec=gnome-terminal\n", "gnome-terminal-server"},
        {"firefox", "[Desktop Entry]\nName=Firefox\nExec=firefox %u\n", "firefox"},
        {"vim", "[Desktop Entry]\nName=Vim\nExec=vim %F\nTerminal=true\n", nullptr},
    };
    QTemporaryDir dir;
    for (const Case& item : cases) {
        QFile file(dir.path() + u'/' + QString::fromLatin1(item.file) + QStringLiteral(".desktop"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(item.text);
    }
    LinuxTrackerHost::Options options = hostQuietOptions(QStringLiteral("x11"));
    options.applicationDirs = {dir.path()};
    LinuxTrackerHost host(options, [](const Json&) {});
    const Json apps = host.installedApps();
    QStringList listed;
    for (const Json& app : apps)
        listed.append(QString::fromStdString(app.value("id", std::string())).toLower());
    for (const Case& item : cases) {
        if (!item.windowClass) {
            EXPECT_FALSE(listed.contains(QString::fromLatin1(item.file))) << item.file;
            continue;
        }
        EXPECT_TRUE(listed.contains(appIdForClass(QString::fromLatin1(item.windowClass)).toLower()))
            << item.file << " lists " << listed.join(u',').toStdString();
    }
    EXPECT_EQ(apps.size(), std::size(cases) - 1);
}

// A window's app is named by a desktop entry of its id or its class, else by its class as the
// window gives it, never by the id the class table mapped it to.
TEST(LinuxTrackerHostTest, AppsAreNamedByTheirEntryElseTheirWindowClass)
{
    QTemporaryDir dir;
    QFile file(dir.path() + QStringLiteral("/code.desktop"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nName=Visual Studio Code\n");
    file.close();
    LinuxTrackerHost::Options options = hostQuietOptions(QStringLiteral("x11"));
    options.applicationDirs = {dir.path()};
    LinuxTrackerHost host(options, [](const Json&) {});
    EXPECT_EQ(host.nameOf(QStringLiteral("com.microsoft.VSCode"), QStringLiteral("Code")), QStringLiteral("Visual Studio Code"));
    EXPECT_EQ(host.nameOf(QStringLiteral("gimp-2.10"), QStringLiteral("Gimp-2.10")), QStringLiteral("Gimp-2.10"));
    EXPECT_EQ(host.nameOf(QStringLiteral("gimp"), QString()), QStringLiteral("gimp"));
    EXPECT_EQ(host.nameOf(QStringLiteral("../code"), QStringLiteral("../code")), QStringLiteral("../code")) << "no path from a class";
}

TEST(LinuxTrackerHostTest, LockFromLogindAndMediaFromMprisOnAPrivateBus)
{
    test::PrivateBus bus;
    if (bus.address.isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    QDBusConnection services = bus.connect(QStringLiteral("tracker-fake-logind"));
    QDBusConnection playerBus = bus.connect(QStringLiteral("tracker-fake-player"));
    test::FakeLogindManager manager;
    test::FakeLogindSession session;
    test::FakeMprisPlayer player;
    const QString sessionPath = QStringLiteral("/org/freedesktop/login1/session/_31");
    ASSERT_TRUE(services.registerService(QStringLiteral("org.freedesktop.login1")));
    ASSERT_TRUE(services.registerObject(QStringLiteral("/org/freedesktop/login1"), &manager, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(services.registerObject(sessionPath, &session, QDBusConnection::ExportAllProperties));
    ASSERT_TRUE(playerBus.registerService(QStringLiteral("org.mpris.MediaPlayer2.fake")));
    ASSERT_TRUE(playerBus.registerObject(QStringLiteral("/org/mpris/MediaPlayer2"), &player, QDBusConnection::ExportAllProperties));

    LinuxTrackerHost::Options options = hostQuietOptions(QStringLiteral("wayland"));
    options.systemBus = bus.connect(QStringLiteral("tracker-host"));
    options.sessionBus = options.systemBus;
    std::vector<Json> seen;
    {
        LinuxTrackerHost host(options, [&](const Json& signal) { seen.push_back(signal); });
        host.start({});
        // The state at start: unlocked, nothing playing.
        ASSERT_TRUE(test::pumpUntil([&] { return !hostSignalsOf(seen, "lock").empty() && !hostSignalsOf(seen, "media").empty(); }, 10000));
        EXPECT_EQ(hostSignalsOf(seen, "lock").back()["locked"], false);
        EXPECT_EQ(hostSignalsOf(seen, "media").back()["playing"], false);

        session.locked = true;
        test::fakeTrackerPropertiesChanged(services, sessionPath, QStringLiteral("org.freedesktop.login1.Session"),
                                           {{QStringLiteral("LockedHint"), true}});
        ASSERT_TRUE(test::pumpUntil([&] { return hostSignalsOf(seen, "lock").back()["locked"] == true; }, 10000));
        player.status = QStringLiteral("Playing");
        test::fakeTrackerPropertiesChanged(playerBus, QStringLiteral("/org/mpris/MediaPlayer2"),
                                           QStringLiteral("org.mpris.MediaPlayer2.Player"),
                                           {{QStringLiteral("PlaybackStatus"), QStringLiteral("Playing")}});
        ASSERT_TRUE(test::pumpUntil([&] { return hostSignalsOf(seen, "media").back()["playing"] == true; }, 10000));
        // The player leaving the bus plays nothing.
        playerBus.unregisterService(QStringLiteral("org.mpris.MediaPlayer2.fake"));
        QDBusConnection::disconnectFromBus(QStringLiteral("tracker-fake-player"));
        ASSERT_TRUE(test::pumpUntil([&] { return hostSignalsOf(seen, "media").back()["playing"] == false; }, 10000));
        EXPECT_EQ(hostSignalsOf(seen, "media").size(), 3u);
        host.stop();
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("tracker-fake-logind"));
    QDBusConnection::disconnectFromBus(QStringLiteral("tracker-host"));
}

#if TOLVIK_HAS_XCB
// A window manager's part, played on a connection of the test's own.
class TrackerX11Desk
{
public:
    TrackerX11Desk() { _c = xcb_connect(nullptr, &_screen); }
    ~TrackerX11Desk()
    {
        if (_c)
            xcb_disconnect(_c);
    }
    bool ok() const { return _c && !xcb_connection_has_error(_c); }

    xcb_window_t root() const
    {
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(_c));
        for (int i = 0; i < _screen; ++i)
            xcb_screen_next(&screens);
        return screens.data->root;
    }
    xcb_atom_t atom(const char* name) const
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(_c, xcb_intern_atom(_c, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : 0;
        free(reply);
        return atom;
    }
    xcb_window_t window(const QByteArray& wmClass, const QByteArray& title, uint32_t pid)
    {
        const xcb_window_t id = xcb_generate_id(_c);
        xcb_create_window(_c, XCB_COPY_FROM_PARENT, id, root(), 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_change_property(_c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, uint32_t(wmClass.size()),
                            wmClass.constData());
        xcb_change_property(_c, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
        setTitle(id, title);
        return id;
    }
    void setTitle(xcb_window_t window, const QByteArray& title)
    {
        xcb_change_property(_c, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                            uint32_t(title.size()), title.constData());
        xcb_flush(_c);
    }
    void setRoot(const char* name, const std::vector<xcb_window_t>& windows)
    {
        xcb_change_property(_c, XCB_PROP_MODE_REPLACE, root(), atom(name), XCB_ATOM_WINDOW, 32, uint32_t(windows.size()),
                            windows.data());
        xcb_flush(_c);
    }
    // A round trip: the server has handled (and told others of) every change sent before.
    void sync() { std::free(xcb_get_input_focus_reply(_c, xcb_get_input_focus(_c), nullptr)); }

private:
    xcb_connection_t* _c = nullptr;
    int _screen = 0;
};

TEST(TrackerSignalsX11, FrontAppTitlePrivateWindowsAndTheEngine)
{
    TrackerX11Desk desk;
    if (!desk.ok() || qEnvironmentVariable("TOLVIK_TEST_PLATFORM") == QLatin1String("none"))
        GTEST_SKIP() << "no X server (run under xvfb-run)";
    desk.setRoot("_NET_ACTIVE_WINDOW", {});
    const xcb_window_t browser = desk.window(QByteArray("Navigator\0firefox\0", 18), "Docs — Mozilla Firefox", 4001);
    const xcb_window_t editor = desk.window(QByteArray("code\0Code\0", 10), "main.cpp - Visual Studio Code", 4002);
    const xcb_window_t own = desk.window(QByteArray("tolvik\0tolvik\0", 14), "Tolvik", uint32_t(getpid()));
    desk.setRoot("_NET_CLIENT_LIST", {browser, editor, own});

    std::vector<Json> seen;
    LinuxTrackerHost host(hostQuietOptions(QStringLiteral("x11")), [&](const Json& signal) { seen.push_back(signal); });
    host.start({});
    ASSERT_TRUE(test::pumpUntil([&] { return !hostSignalsOf(seen, "windows").empty(); }, 10000));
    // The screen saver extension's idle time, in seconds.
    ASSERT_EQ(hostSignalsOf(seen, "idle").size(), 1u);
    EXPECT_TRUE(hostSignalsOf(seen, "idle")[0]["seconds"].is_number());
    const Json windows = hostSignalsOf(seen, "windows").back()["windows"];
    ASSERT_EQ(windows.size(), 3u);
    EXPECT_EQ(windows[0]["id"], "org.mozilla.firefox");
    EXPECT_EQ(windows[0]["handle"], std::to_string(browser));
    EXPECT_EQ(windows[1]["id"], "com.microsoft.VSCode");
    EXPECT_EQ(trackerWindowsOf(windows).size(), 3u);

    seen.clear();
    desk.setRoot("_NET_ACTIVE_WINDOW", {browser});
    ASSERT_TRUE(test::pumpUntil([&] { return !hostSignalsOf(seen, "title").empty(); }, 10000));
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0]["type"], "app");
    EXPECT_EQ(seen[0]["id"], "org.mozilla.firefox");
    EXPECT_EQ(seen[0]["self"], false);
    EXPECT_EQ(hostSignalsOf(seen, "title").back()["title"], "Docs — Mozilla Firefox");
    EXPECT_EQ(hostSignalsOf(seen, "url").back()["private"], false);

    // The engine fed the same signals records the normal window and nothing of the private one.
    std::vector<QString> detailTitles;
    std::vector<QString> spanApps;
    const TrackerRules rules;
    QSet<QString> judged{TrackerPrivacy::appKey(QStringLiteral("macos"), QStringLiteral("org.mozilla.firefox")),
                         TrackerPrivacy::appKey(QStringLiteral("macos"), QStringLiteral("com.microsoft.VSCode"))};
    int ids = 0;
    TrackerEngine engine([&] { return QStringLiteral("id-%1").arg(++ids); }, [](const TrackerBlock&) {},
                         [&](const QString&, Instant, const std::optional<QString>& title, const std::optional<QString>&,
                             const QString&) { detailTitles.push_back(title.value_or(QString())); },
                         [&](const QString&, const TrackerResource& resource, Instant, Instant) { spanApps.push_back(resource.title.value_or(QString())); },
                         [](const QString&, const QString&, Instant) {}, TrackerPrivacy(rules, judged, TrackerOwn({QStringLiteral("tolvik")}, {})));
    Instant at = Instant::fromSeconds(1772409600 + 36000);
    for (const Json& signal : seen)
        applyTrackerSignal(engine, signal, at, false);

    seen.clear();
    desk.setTitle(browser, "Secret — Mozilla Firefox Private Browsing");
    ASSERT_TRUE(test::pumpUntil([&] { return !hostSignalsOf(seen, "title").empty(); }, 10000));
    // The private mark is told before the title; the open windows follow the new title.
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0], (Json{{"type", "url"}, {"id", "org.mozilla.firefox"}, {"private", true}}));
    EXPECT_EQ(seen[1]["type"], "title");
    at = at.plusMillis(60000);
    for (const Json& signal : seen)
        applyTrackerSignal(engine, signal, at, false);
    EXPECT_EQ(engine.frontLevel(), TrackerLevel::never);
    at = at.plusMillis(120000);
    engine.tick(at);
    engine.appSwitched(at, QStringLiteral("com.microsoft.VSCode"), QStringLiteral("Code"), false);
    EXPECT_TRUE(std::any_of(spanApps.begin(), spanApps.end(), [](const QString& t) { return t.startsWith(QStringLiteral("Docs")); }));
    for (const QString& title : detailTitles)
        EXPECT_FALSE(title.contains(QStringLiteral("Secret"))) << title.toStdString();
    for (const QString& title : spanApps)
        EXPECT_FALSE(title.contains(QStringLiteral("Secret"))) << title.toStdString();

    // Our own window in front says so.
    seen.clear();
    desk.setRoot("_NET_ACTIVE_WINDOW", {own});
    ASSERT_TRUE(test::pumpUntil([&] { return !hostSignalsOf(seen, "app").empty(); }, 10000));
    EXPECT_EQ(hostSignalsOf(seen, "app").back()["self"], true);
    EXPECT_EQ(hostSignalsOf(seen, "app").back()["id"], "tolvik");
    host.stop();
}

// A never rule chosen from the installed list keeps the app's windows out: Debian's xterm entry
// ("debian-xterm.desktop") and an app with a window but no desktop entry are listed by the ids
// their windows report, and the engine fed those windows records none of their titles.
TEST(TrackerSignalsX11, ANeverRuleFromTheInstalledListHoldsForTheAppsWindows)
{
    TrackerX11Desk desk;
    if (!desk.ok() || qEnvironmentVariable("TOLVIK_TEST_PLATFORM") == QLatin1String("none"))
        GTEST_SKIP() << "no X server (run under xvfb-run)";
    QTemporaryDir dir;
    {
        QFile file(dir.path() + QStringLiteral("/debian-xterm.desktop"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nName=XTerm\nExec=xterm\nTerminal=false\n");
    }
    desk.setRoot("_NET_ACTIVE_WINDOW", {});
    const xcb_window_t terminal = desk.window(QByteArray("xterm\0XTerm\0", 12), "ZEBRA-SECRET-4711 notes", 4101);
    const xcb_window_t ledger = desk.window(QByteArray("ledger\0Ledger\0", 14), "ZEBRA-SECRET-4711 ledger", 4102);
    const xcb_window_t own = desk.window(QByteArray("tolvik\0tolvik\0", 14), "Tolvik", uint32_t(getpid()));
    desk.setRoot("_NET_CLIENT_LIST", {terminal, ledger, own});
    desk.sync();

    LinuxTrackerHost::Options options = hostQuietOptions(QStringLiteral("x11"));
    options.applicationDirs = {dir.path()};
    options.listOpenWindows = true;
    std::vector<Json> seen;
    LinuxTrackerHost host(options, [&](const Json& signal) { seen.push_back(signal); });
    const Json apps = host.installedApps();
    ASSERT_EQ(apps, Json::parse(R"([{"id":"xterm","name":"XTerm"},{"id":"ledger","name":"Ledger"}])"));

    // Never for both, as the editor stores a choice from that list.
    TrackerRules rules;
    for (const Json& app : apps)
        rules = rules.withApp(QString::fromStdString(app["id"].get<std::string>()), TrackerLevel::never,
                              QString::fromStdString(app["name"].get<std::string>()), QStringLiteral("macos"));
    std::vector<QString> recorded;
    int ids = 0;
    TrackerEngine engine([&] { return QStringLiteral("id-%1").arg(++ids); }, [](const TrackerBlock&) {},
                         [&](const QString&, Instant, const std::optional<QString>& title, const std::optional<QString>&,
                             const QString&) { recorded.push_back(title.value_or(QString())); },
                         [&](const QString&, const TrackerResource& resource, Instant, Instant) {
                             recorded.push_back(resource.title.value_or(QString()) + u'|' + resource.context + u'|' + resource.label.value_or(QString()));
                         },
                         [](const QString&, const QString&, Instant) {}, TrackerPrivacy(rules, {}, TrackerOwn({QStringLiteral("tolvik")}, {})));
    host.start({});
    Instant at = Instant::fromSeconds(1772409600 + 36000);
    for (const xcb_window_t front : {terminal, ledger, own}) {
        seen.clear();
        desk.setRoot("_NET_ACTIVE_WINDOW", {front});
        ASSERT_TRUE(test::pumpUntil([&] { return !hostSignalsOf(seen, "title").empty(); }, 10000));
        for (const Json& signal : seen)
            applyTrackerSignal(engine, signal, at, false);
        if (front != own)
            EXPECT_EQ(engine.frontLevel(), TrackerLevel::never);
        at = at.plusMillis(100000);
        engine.tick(at);
    }
    host.stop();
    for (const QString& text : recorded)
        EXPECT_FALSE(text.contains(QStringLiteral("ZEBRA"))) << text.toStdString();
}

// A switch of windows that reached the watch while it waited for a reply (here its idle query's)
// is told: xcb read it off the socket with the reply, so the socket's notifier never fires for it.
TEST(TrackerSignalsX11, ASwitchReadWhileWaitingForAReplyIsStillTold)
{
    TrackerX11Desk desk;
    if (!desk.ok() || qEnvironmentVariable("TOLVIK_TEST_PLATFORM") == QLatin1String("none"))
        GTEST_SKIP() << "no X server (run under xvfb-run)";
    desk.setRoot("_NET_ACTIVE_WINDOW", {});
    const xcb_window_t editor = desk.window(QByteArray("code\0Code\0", 10), "notes.md - Visual Studio Code", 4002);
    desk.sync();
    std::vector<Json> seen;
    const std::unique_ptr<TrackerX11Watch> watch = TrackerX11Watch::open(
        [&](const Json& signal) { seen.push_back(signal); }, [](const QString& id, const QString&) { return id; }, qint64(getpid()));
    ASSERT_TRUE(watch);

    desk.setRoot("_NET_ACTIVE_WINDOW", {editor});
    desk.sync();
    (void)watch->idleMillis();
    ASSERT_TRUE(test::pumpUntil([&] { return !hostSignalsOf(seen, "app").empty(); }, 3000));
    EXPECT_EQ(hostSignalsOf(seen, "app").back()["id"], "com.microsoft.VSCode");
    EXPECT_EQ(hostSignalsOf(seen, "title").back()["title"], "notes.md - Visual Studio Code");
}
#endif

} // namespace
} // namespace tolvik
