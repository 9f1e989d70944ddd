// Never rules on a real desktop (scripts/x-desktop): three apps get Never through the settings'
// "Never track" card, one listed from a desktop entry, one known only by its windows' class and
// one a terminal (working in a folder). Windows of each, titled with a secret, then come to the
// front in turn; after tracking is switched off, nothing under the run's folder (the app's data,
// its logs, the stand-in's store) and no request the stand-in got holds the secret. The programs
// are this computer's xedit, xcalc and xterm where installed, else windows of the journey's own
// with their classes. TOLVIK_NEVER_TRACK_DESK_SECONDS makes the front-switching longer; past the
// tracker's away time it needs xdotool, whose pointer moves keep the person at the computer.
#include "tracker_journey_kit.h"

#include "core/features/preference_parsers.h"
#include "models/time_tracking/tracker_rules.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "screens/time_tracking/tracker_rule_row.h"
#include "widgets/menus/menu_row.h"
#include "widgets/pickers/option_picker.h"
#include "widgets/ui/text/app_input.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QMutexLocker>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QUuid>

#include <memory>
#include <vector>

#if TOLVIK_TOUR_HAS_XCB
#include "x_desktop_kit.h"

namespace {

struct NeverDeskApp
{
    QString program;    // this computer's program, used when installed
    QByteArray wmClass; // "instance\0Class\0" of the journey's own window otherwise
    QString row;        // the row's title in the editor
    QString appId;      // the id the rule is written under
    bool installed = false;
};

// What a kind of app runs as here: the real program, or the journey's own window of its class.
NeverDeskApp neverDeskApp(const QString& program, const QByteArray& realClass, const QByteArray& ownClass,
                          const QString& realRow, const QString& ownRow)
{
    NeverDeskApp app;
    app.program = program;
    app.installed = !QStandardPaths::findExecutable(program).isEmpty();
    app.wmClass = app.installed ? realClass : ownClass;
    app.row = app.installed ? realRow : ownRow;
    app.appId = QString::fromLatin1(app.wmClass.split('\0').value(1)).toLower();
    return app;
}

// The desktop entry of the first app, in the private home's applications folder.
bool neverDeskInstallEntry(const NeverDeskApp& app)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    QFile entry(folder + QStringLiteral("/org.tour.Notepad.desktop"));
    const QByteArray text = "[Desktop Entry]\nType=Application\nName=" + app.row.toUtf8() + "\nExec=" + app.program.toUtf8()
                            + "\nStartupWMClass=" + app.wmClass.split('\0').value(1) + "\n";
    return QDir().mkpath(folder) && entry.open(QIODevice::WriteOnly | QIODevice::Truncate) && entry.write(text) == text.size();
}

// Everything a window of the run was opened with, so the end can close it.
struct NeverDeskWindows
{
    std::vector<std::unique_ptr<QProcess>> programs;
    ~NeverDeskWindows()
    {
        for (const std::unique_ptr<QProcess>& program : programs) {
            program->kill();
            program->waitForFinished(2000);
        }
    }
};

// Opens a window of the app titled `title` (a terminal works in `folder`); its id once the manager lists it.
QCoro::Task<xcb_window_t> neverDeskOpen(std::shared_ptr<TourXDesk> desk, std::shared_ptr<NeverDeskWindows> windows,
                                         NeverDeskApp app, QByteArray title, QString folder)
{
    if (!app.installed)
        co_return desk->makeWindow(app.wmClass, title, std::int16_t(60 + 40 * int(windows->programs.size())));
    auto process = std::make_unique<QProcess>();
    QStringList arguments;
    // A terminal in the secret folder retitles itself as a shell prompt does, once its first
    // title has been seen (the folder's ".go"), so each of its titles is one to keep off disk.
    const QString shell = folder == QDir::homePath()
                              ? QStringLiteral("cd \"$1\" && exec sleep 100000")
                              : QStringLiteral("cd \"$1\" || exit; while [ ! -e .go ]; do sleep 0.2; done; i=0; "
                                               "while :; do printf '\\033]0;%s %s\\007' \"$2\" $i; i=$((i+1)); sleep 2; done");
    if (app.program == QLatin1String("xterm"))
        arguments = {QStringLiteral("-T"), QString::fromUtf8(title), QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                     shell, QStringLiteral("sh"), folder, QString::fromUtf8(title) + QStringLiteral(" draft")};
    else
        arguments = {QStringLiteral("-title"), QString::fromUtf8(title)};
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(app.program, arguments);
    windows->programs.push_back(std::move(process));
    co_await tourWaitUntil([desk, title] { return desk->clientTitled(title) != 0; }, 15000);
    co_return desk->clientTitled(title);
}

tolvik::NeverTrackRules* neverDeskEditor(QWidget* window)
{
    tolvik::TrackerSettingsPanel* panel = trackerJourneyPanel(window);
    return panel ? panel->findChild<tolvik::NeverTrackRules*>() : nullptr;
}

tolvik::TrackerRuleRow* neverDeskRow(tolvik::NeverTrackRules* editor, const QString& title)
{
    if (!editor)
        return nullptr;
    for (tolvik::TrackerRuleRow* row : editor->findChildren<tolvik::TrackerRuleRow*>())
        if (row->isVisible() && row->fields().title == title)
            return row;
    return nullptr;
}

tolvik::MenuRow* neverDeskMenuRow(const QString& label)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        for (tolvik::MenuRow* row : top->findChildren<tolvik::MenuRow*>())
            if (row->isVisible() && row->label() == label)
                return row;
    return nullptr;
}

void neverDeskClick(QWidget* control)
{
    if (control && control->isVisible())
        QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
}

bool neverDeskRuleWritten(tolvik::SyncedPreferencesNotifier& synced, const QString& appId)
{
    const tolvik::TrackerRules rules = tolvik::TrackerRules::fromJson(synced.read(tolvik::synced_prefs::timeTrackerRules()));
    return std::any_of(rules.apps().begin(), rules.apps().end(), [&appId](const tolvik::TrackerAppRule& rule) {
        return rule.id.compare(appId, Qt::CaseInsensitive) == 0 && rule.level == tolvik::TrackerLevel::never;
    });
}

// Where the secret is: files under `root` (their text or their name; `skip` is the terminal's own
// folder, named with it on purpose) and the stand-in's requests. Empty when nowhere.
QStringList neverDeskFindings(const QString& root, const QString& skip, const QByteArray& secret,
                              const tolvik::devbackend::DevBackend* backend)
{
    QStringList found;
    QDirIterator files(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (path.startsWith(skip))
            continue;
        const QString relative = QDir(root).relativeFilePath(path);
        if (path.toUtf8().contains(secret)) {
            found << QStringLiteral("the name of ") + relative.section(u'/', 0, 0);
            continue;
        }
        QFile file(path);
        if (files.fileInfo().isSymLink() || !files.fileInfo().isFile() || !file.open(QIODevice::ReadOnly))
            continue;
        if (file.readAll().contains(secret))
            found << relative;
    }
    if (backend)
        for (const tolvik::devbackend::HttpRequest& request : backend->requestLog()) {
            const bool holds = request.body.contains(secret) || request.rawPath.toUtf8().contains(secret)
                               || request.query.toUtf8().contains(secret);
            if (holds)
                found << QStringLiteral("the stand-in's request %1 %2").arg(QString::fromLatin1(request.method), request.path);
        }
    return found;
}

} // namespace

QCoro::Task<bool> journeyNeverTrackDesktop(TourContext& context)
{
    const QString journey = QStringLiteral("never-track-desktop");
    auto desk = std::make_shared<TourXDesk>();
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !desk->ok() || desk->managerName().isEmpty())
        co_return tourFail(context, journey, journey, QStringLiteral("not on an X display with a window manager: run through scripts/x-desktop"));
    QPointer<QWidget> window = context.application->mainWindow();
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    if (!window || !state)
        co_return tourFail(context, journey, journey, QStringLiteral("no main window"));
    tolvik::SyncedPreferencesNotifier& synced = state->read(tolvik::syncedPreferencesProvider);

    const std::vector<NeverDeskApp> apps{
        neverDeskApp(QStringLiteral("xedit"), QByteArray("xedit\0Xedit\0", 12), QByteArray("notepad\0Notepad\0", 16),
                     QStringLiteral("Notepad"), QStringLiteral("Notepad")),
        neverDeskApp(QStringLiteral("xcalc"), QByteArray("xcalc\0XCalc\0", 12), QByteArray("gadget\0Gadget\0", 14),
                     QStringLiteral("XCalc"), QStringLiteral("Gadget")),
        neverDeskApp(QStringLiteral("xterm"), QByteArray("xterm\0XTerm\0", 12), QByteArray("xterm\0XTerm\0", 12),
                     QStringLiteral("XTerm"), QStringLiteral("XTerm")),
    };
    tourPrint(QStringLiteral("   apps: %1, %2, %3 (%4)")
                  .arg(apps[0].row, apps[1].row, apps[2].row,
                       apps[0].installed && apps[1].installed && apps[2].installed ? QStringLiteral("this computer's programs")
                                                                                   : QStringLiteral("some as the journey's own windows")));
    if (!neverDeskInstallEntry(apps[0]))
        co_return tourFail(context, journey, journey, QStringLiteral("could not write the desktop entry"));
    const QByteArray secret = "nvt" + QUuid::createUuid().toByteArray(QUuid::Id128).left(16);
    const QString root = QDir(QDir::homePath() + QStringLiteral("/..")).canonicalPath();
    const QString folder = QDir::homePath() + QStringLiteral("/work-") + QString::fromLatin1(secret);
    QDir().mkpath(folder);
    auto windows = std::make_shared<NeverDeskWindows>();

    // Windows without the secret first, so the class-only apps are listed by the editor.
    for (const NeverDeskApp& app : apps)
        if (!co_await neverDeskOpen(desk, windows, app, app.row.toUtf8() + " (plain)", QDir::homePath()))
            co_return tourFail(context, journey, journey, QStringLiteral("%1 opened no window").arg(app.row));
    desk->activate(window->winId());
    auto on = trackerJourneyTrackingOn(context, journey);
    if (!co_await std::move(on))
        co_return false;

    auto shown = tourCaptureWhen(context, journey, journey + QStringLiteral("-card"), [window] { return neverDeskEditor(window) != nullptr; },
                                 QStringLiteral("the settings show no never-track card"));
    if (!co_await std::move(shown))
        co_return false;
    QPointer<tolvik::NeverTrackRules> card = neverDeskEditor(window);
    if (!card->isOpen())
        neverDeskClick(card->findChild<QWidget*>(QStringLiteral("never-track-header")));
    if (!co_await tourWaitUntil([card] { return card && card->isOpen(); }, 10000))
        co_return tourFail(context, journey, journey + QStringLiteral("-card"), QStringLiteral("the card did not open"));
    for (const NeverDeskApp& app : apps) {
        const QString step = journey + QStringLiteral("-never-") + app.appId;
        QLineEdit* search = card ? tourEditorIn(card->searchField()) : nullptr;
        if (!search)
            co_return tourFail(context, journey, step, QStringLiteral("no search field"));
        search->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(search, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(search, Qt::Key_Backspace);
        QTest::keyClicks(search, app.row);
        auto listed = tourCaptureWhen(context, journey, step, [card, app] { return neverDeskRow(card, app.row) != nullptr; },
                                      QStringLiteral("%1 has no row in the card").arg(app.row));
        if (!co_await std::move(listed))
            co_return false;
        neverDeskClick(neverDeskRow(card, app.row)->levelMenu()->picker()->triggerWidget());
        if (!co_await tourWaitUntil([] { return neverDeskMenuRow(QStringLiteral("Never")) != nullptr; }, 10000))
            co_return tourFail(context, journey, step, QStringLiteral("the level menu offers no Never"));
        neverDeskClick(neverDeskMenuRow(QStringLiteral("Never")));
        if (!co_await tourWaitUntil([&synced, app] { return neverDeskRuleWritten(synced, app.appId); }, 10000))
            co_return tourFail(context, journey, step, QStringLiteral("Never was not written for %1").arg(app.appId));
        tourPrint(QStringLiteral("   Never for %1 (%2)").arg(app.row, app.appId));
    }

    // The secret windows, each in front in turn, the journey's own retitled as they go.
    std::vector<xcb_window_t> secretWindows;
    for (const NeverDeskApp& app : apps) {
        const xcb_window_t made = co_await neverDeskOpen(desk, windows, app, app.row.toUtf8() + " " + secret + " plans", folder);
        if (!made)
            co_return tourFail(context, journey, journey + QStringLiteral("-secret"), QStringLiteral("%1 opened no window").arg(app.row));
        secretWindows.push_back(made);
    }
    QFile go(folder + QStringLiteral("/.go"));
    if (!go.open(QIODevice::WriteOnly))
        co_return tourFail(context, journey, journey + QStringLiteral("-secret"), QStringLiteral("could not start the terminal's titles"));
    go.close();
    const qint64 seconds = std::max<qint64>(qEnvironmentVariableIntValue("TOLVIK_NEVER_TRACK_DESK_SECONDS"), 18);
    QElapsedTimer used;
    used.start();
    int turn = 0;
    std::vector<QSet<QByteArray>> titles(apps.size()); // each app's titles while held in front
    const bool nudge = !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
    while (used.elapsed() < seconds * 1000) {
        const size_t which = size_t(turn) % apps.size();
        const xcb_window_t front = secretWindows[which];
        // Titles change while in front (the terminal retitles itself).
        if (apps[which].program != QLatin1String("xterm") || !apps[which].installed)
            desk->retitle(front, apps[which].row.toUtf8() + " " + secret + " draft " + QByteArray::number(turn));
        desk->activate(front);
        // Someone at the computer: the pointer moves, so the tracker never counts them away.
        if (nudge)
            QProcess::startDetached(QStringLiteral("xdotool"), {QStringLiteral("mousemove_relative"), QStringLiteral("--"),
                                                                QString::number(turn % 2 ? 3 : -3), QStringLiteral("2")});
        const QString step = journey + QStringLiteral("-front-") + apps[which].appId;
        if (!co_await tourWaitUntil([desk, front] { return desk->activeWindow() == front; }, 10000))
            co_return tourFail(context, journey, step, QStringLiteral("the manager did not bring %1 to the front").arg(apps[which].row));
        const auto held = [&context] {
            tolvik::DesktopTrackerNotifier* tracker = trackerJourneyTracker(context);
            return tracker && tracker->state().running && tracker->state().now.neverCause;
        };
        if (!co_await tourWaitUntil(held, 15000))
            co_return tourFail(context, journey, step, QStringLiteral("%1 in front is not held as never tracked").arg(apps[which].row));
        titles[which].insert(desk->property(front, "WM_NAME"));
        // The main window between them now and then, so tracked time and uploads go on beside.
        if (turn % 4 == 3) {
            desk->activate(window->winId());
            co_await tourWaitUntil([] { return false; }, 1500);
        }
        co_await tourWaitUntil([] { return false; }, 1500);
        ++turn;
    }
    tourPrint(QStringLiteral("   %1 turns of the never-tracked windows in front over %2 s, %3, %4 and %5 titles")
                  .arg(turn)
                  .arg(used.elapsed() / 1000)
                  .arg(titles[0].size())
                  .arg(titles[1].size())
                  .arg(titles[2].size()));
    if (titles[2].size() < 2)
        co_return tourFail(context, journey, journey + QStringLiteral("-front-xterm"), QStringLiteral("the terminal kept one title"));

    // Tracking off: the run posts its last block and writes its files; then nothing holds the secret.
    desk->activate(window->winId());
    tolvik::TrackerSettingsPanel* panel = trackerJourneyPanel(window);
    if (!panel)
        co_return tourFail(context, journey, journey + QStringLiteral("-off"), QStringLiteral("the Time Tracker section went away"));
    panel->trackSwitch()->toggle();
    const auto stopped = [&context] {
        tolvik::DesktopTrackerNotifier* tracker = trackerJourneyTracker(context);
        return tracker && !tracker->state().running;
    };
    if (!co_await tourWaitUntil(stopped, 15000))
        co_return tourFail(context, journey, journey + QStringLiteral("-off"), QStringLiteral("the tracker did not stop"));
    co_await tourWaitUntil([] { return false; }, 2000);
    QStringList found = neverDeskFindings(root, folder, secret, context.backend);
    // The run's own log beside the pictures holds every line the app logged.
    {
        QMutexLocker locked(&tourLog().mutex);
        if (tourLog().file)
            tourLog().file->flush();
    }
    for (const QString& kept : neverDeskFindings(context.options.outDir, folder, secret, nullptr))
        found << QStringLiteral("the tour's ") + kept;
    if (!found.isEmpty())
        co_return tourFail(context, journey, journey + QStringLiteral("-off"),
                           QStringLiteral("a never-tracked title is kept in: ") + found.join(QStringLiteral(", ")));
    tourCapture(context, journey + QStringLiteral("-off"), QString());
    tourPrint(QStringLiteral("   no file under the run's folder and no request to the stand-in holds the titles"));
    co_return true;
}

#else

QCoro::Task<bool> journeyNeverTrackDesktop(TourContext& context)
{
    co_return tourFail(context, QStringLiteral("never-track-desktop"), QStringLiteral("never-track-desktop"),
                       QStringLiteral("this tour was built without xcb"));
}

#endif
