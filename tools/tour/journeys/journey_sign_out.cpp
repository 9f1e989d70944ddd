// Logout as a person does it: Settings, the Danger Zone's "Logout", the confirmation's
// "Logout", while Ada's call rings; the sign-in screen comes at once with no ring left, and Ada, signing in on the same window,
// sees her own rooms and nothing of the demo user's: not in the chat list, not in Ctrl+K's
// hits for a word only the demo user's room holds, not in the notification tray.
// Last, Ada's session ended from another computer brings the sign-in screen back within 5 s.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/window/main_window.h"
#include "app_bootstrap/tolvik_app.h"
#include "chat/chat_service.h"
#include "core/config/app_constants.h"
#include "dev_backend.h"
#include "http_message.h"
#include "json_util.h"
#include "providers/auth/auth_notifier.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/search/search_notifier.h"
#include "providers/state/state_container.h"
#include "screens/incoming_call/incoming_call_screen.h"
#include "screens/search/command_k_overlay.h"
#include "services/calls/call_audio_service.h"
#include "services/calls/calls_v2_client.h"
#include "services/http/http_transport.h"
#include "store.h"
#include "utils/time/clock.h"
#include "widgets/calls/call_ring_window.h"
#include "widgets/notifications/notification_tray.h"
#include "widgets/ui/controls/app_search_field.h"

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QStandardPaths>
#include <QTextEdit>
#include <QTest>

#include <sys/stat.h>

namespace {

// Under the app's 30 s receive timeout: a sign-out that waited on any answer the stand-in holds
// back could not show the sign-in screen within it.
constexpr int kJourneySignOutCapMs = 20000;
constexpr auto kJourneySignOutAdaEmail = "ada@tolvik.local";
// A session the service ended shows the sign-in screen within this.
constexpr int kJourneySignOutEndedMs = 5000;

tolvik::CommandKOverlay* journeySignOutOverlay(QWidget* window)
{
    for (auto* overlay : window->window()->findChildren<tolvik::CommandKOverlay*>(QStringLiteral("commandKOverlay")))
        if (overlay->isVisible())
            return overlay;
    return nullptr;
}

// Ctrl+K, the word typed, and the search's answer for it; none when the overlay or the answer
// did not come. The overlay is closed with Escape after.
QCoro::Task<std::optional<QList<tolvik::SearchResult>>> journeySignOutSearch(TourContext& context, QString word,
                                                                            QString capture)
{
    QPointer<QWidget> window = context.application->mainWindow();
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    if (!window || !state)
        co_return std::nullopt;
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.data();
    QTest::keyClick(target, Qt::Key_K, Qt::ControlModifier);
    auto up = tourWaitUntil(
        [window] {
            tolvik::CommandKOverlay* overlay = window ? journeySignOutOverlay(window) : nullptr;
            return overlay && QApplication::focusWidget() == overlay->field()->editor();
        },
        kTourShowCapMs);
    if (!co_await std::move(up))
        co_return std::nullopt;
    QTest::keyClicks(QApplication::focusWidget(), word);
    tolvik::SearchNotifier& search = state->read(tolvik::searchProvider);
    auto answered = tourWaitUntil(
        [&search, word] { return search.state().query == word && !search.state().isLoading; }, kTourShowCapMs);
    const bool done = co_await std::move(answered);
    auto settle = tourSettle(context);
    const QString note = co_await std::move(settle);
    tourCapture(context, capture, done ? note : QStringLiteral("no answer"));
    std::optional<QList<tolvik::SearchResult>> results;
    if (done)
        results = search.state().results;
    if (QWidget* focus = QApplication::focusWidget())
        QTest::keyClick(focus, Qt::Key_Escape);
    auto closed = tourWaitUntil([window] { return !window || !journeySignOutOverlay(window); }, kTourShowCapMs);
    co_await std::move(closed);
    co_return results;
}

// The dashboard's notification tray pressed open: its rows; none when it shows no tray.
QCoro::Task<std::optional<QList<tolvik::Json>>> journeySignOutTrayRows(TourContext& context,
                                                                                   QString capture)
{
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    if (!root || !window)
        co_return std::nullopt;
    tourOpen(*root, QStringLiteral("/home"));
    auto shown = tourWaitUntil([window] { return window && tourVisibleChild(window, QStringLiteral("notification-tray")); },
                               kJourneySignOutCapMs);
    if (!co_await std::move(shown))
        co_return std::nullopt;
    QPointer<tolvik::NotificationTray> tray =
        qobject_cast<tolvik::NotificationTray*>(tourVisibleChild(window, QStringLiteral("notification-tray")));
    if (!tray)
        co_return std::nullopt;
    QTest::mouseClick(tray, Qt::LeftButton, {}, tray->rect().center());
    tourRestPointer();
    auto settle = tourSettle(context);
    const QString note = co_await std::move(settle);
    if (!tray)
        co_return std::nullopt;
    tourCapture(context, capture, note);
    const QList<tolvik::Json> rows = tray->isPanelShown() ? tray->rows() : QList<tolvik::Json>{};
    tray->hidePanel();
    co_return rows;
}

// Every file under HOME holding one of the needles (as UTF-8 bytes), as "path: needle", but what
// `kept` (path, needle, the file's bytes) allows. The preferences' last signed-in id is how the next
// sign-in here tells an account switch: it is read out before the search.
QStringList journeySignOutLeftovers(const QStringList& needles,
                                    const std::function<bool(const QString&, const QString&, const QByteArray&)>& kept)
{
    const QString home = QDir::homePath();
    QStringList found;
    QDirIterator files(home, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString relative = QDir(home).relativeFilePath(path);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QByteArray bytes = file.readAll();
        if (relative.endsWith(QLatin1String("tolvik/preferences.json"))) {
            tolvik::Json prefs = tolvik::Json::parse(bytes.toStdString(), nullptr, false);
            if (prefs.is_object()) {
                prefs.erase("brisko_last_auth_user_id");
                bytes = QByteArray::fromStdString(prefs.dump());
            }
        }
        for (const QString& needle : needles) {
            if (!needle.isEmpty() && bytes.contains(needle.toUtf8()) && !(kept && kept(relative, needle, bytes)))
                found.append(relative + QStringLiteral(": ") + needle);
        }
    }
    return found;
}

// The app's preferences as the file on disk holds them (an empty object when there is none).
tolvik::Json journeySignOutPreferencesFile()
{
    QFile file(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/preferences.json"));
    if (!file.open(QIODevice::ReadOnly))
        return tolvik::Json::object();
    tolvik::Json prefs = tolvik::Json::parse(file.readAll().toStdString(), nullptr, false);
    return prefs.is_object() ? prefs : tolvik::Json::object();
}

QString journeySignOutPreference(const tolvik::Json& prefs, const char* key)
{
    const auto it = prefs.find(key);
    return it != prefs.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Every folder under HOME that is not 0700 and every other entry that is not 0600, as "mode path".
QStringList journeySignOutOpenModes()
{
    const QString home = QDir::homePath();
    QStringList open;
    QDirIterator entries(home, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || S_ISLNK(info.st_mode))
            continue;
        const mode_t mode = info.st_mode & 07777;
        if (mode != (S_ISDIR(info.st_mode) ? 0700u : 0600u))
            open.append(QString::number(mode, 8) + QLatin1Char(' ') + QDir(home).relativeFilePath(path));
    }
    return open;
}

// A ring on show: the ring window or the in-app card.
bool journeySignOutRingShown(QWidget* window)
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* ring = qobject_cast<tolvik::CallRingWindow*>(top);
        if (ring && ring->isVisible())
            return true;
    }
    if (window)
        for (auto* card : window->findChildren<tolvik::IncomingCallScreen*>())
            if (card->isVisible())
                return true;
    return false;
}

QString journeySignOutRowId(const tolvik::Json& row)
{
    const auto it = row.is_object() ? row.find("id") : row.end();
    return it != row.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

} // namespace

QCoro::Task<bool> journeySignOut(TourContext& context)
{
    const QString journey = QStringLiteral("sign-out");
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    const std::optional<tolvik::User> user = state->read(tolvik::authProvider).state().user;
    if (!user || !context.backend) {
        tourPrintError(QStringLiteral("sign-out: nobody is signed in"));
        co_return false;
    }
    tolvik::devbackend::Store& store = context.backend->store();
    const std::optional<tolvik::devbackend::UserRecord> ada = store.userByEmail(QString::fromLatin1(kJourneySignOutAdaEmail));
    if (!ada) {
        tourPrintError(QStringLiteral("sign-out: the demo seed has no %1").arg(QLatin1String(kJourneySignOutAdaEmail)));
        co_return false;
    }

    QPointer<QWidget> window = context.application->mainWindow();
    tolvik::TolvikApp* root = tourRootView(context);
    if (!root)
        co_return tourFail(context, journey, QStringLiteral("sign-out-no-shell"), QStringLiteral("no signed-in shell"));

    // What the demo user has that Ada must not see: a word in a room Ada is not in, found by
    // Ctrl+K, and the rows of the notification tray.
    QSet<QString> adaRoomsBefore;
    for (const tolvik::devbackend::RoomRecord& room : store.roomsOfUser(ada->id))
        adaRoomsBefore.insert(room.id);
    QString privateRoom;
    // One of the workspace on show, where Ctrl+K searches.
    for (const tolvik::devbackend::RoomRecord& room : store.roomsOfUser(user->id))
        if (privateRoom.isEmpty() && !adaRoomsBefore.contains(room.id) && room.teamId == context.workspaceId)
            privateRoom = room.id;
    if (privateRoom.isEmpty())
        co_return tourFail(context, journey, QStringLiteral("sign-out-no-private-room"),
                           QStringLiteral("the demo user has no room without Ada"));
    QString word = QStringLiteral("Quillwort");
    for (const QChar c : tourRandomPassword())
        if (c.isLetter() && word.size() < 15)
            word += c.toLower();
    using tolvik::devbackend::Json;
    context.backend->chat().send(user->id,
                                 Json{{"id", tolvik::devbackend::toStd(tolvik::devbackend::newUuid())},
                                      {"room_id", tolvik::devbackend::toStd(privateRoom)},
                                      {"content", tolvik::devbackend::toStd(QStringLiteral("Budget notes: ") + word)},
                                      {"message_type", "text"}},
                                 QString());
    auto demoSearch = journeySignOutSearch(context, word, QStringLiteral("sign-out-demo-search"));
    const std::optional<QList<tolvik::SearchResult>> demoHits = co_await std::move(demoSearch);
    if (!demoHits || demoHits->isEmpty())
        co_return tourFail(context, journey, QStringLiteral("sign-out-demo-search-empty"),
                           QStringLiteral("Ctrl+K finds nothing for \"%1\" as the demo user").arg(word));
    auto demoTray = journeySignOutTrayRows(context, QStringLiteral("sign-out-demo-notifications"));
    const std::optional<QList<tolvik::Json>> demoRows = co_await std::move(demoTray);
    if (!demoRows)
        co_return tourFail(context, journey, QStringLiteral("sign-out-demo-no-tray"), QStringLiteral("no notification tray"));
    QSet<QString> demoRowIds;
    for (const tolvik::Json& row : *demoRows)
        if (const QString id = journeySignOutRowId(row); !id.isEmpty())
            demoRowIds.insert(id);

    // A draft left in that room, typed as a person types it.
    QString draft = QStringLiteral("Unsent thought ");
    for (const QChar c : tourRandomPassword())
        if (c.isLetter() && draft.size() < 28)
            draft += c.toLower();
    auto opened = tourOpenRoom(context, privateRoom, context.workspaceId, QStringLiteral("sign-out-draft-room"));
    if (!co_await std::move(opened))
        co_return false;
    auto* field = qobject_cast<QTextEdit*>(tourVisibleChild(window, QStringLiteral("composerField")));
    if (!field)
        co_return tourFail(context, journey, QStringLiteral("sign-out-no-composer"), QStringLiteral("the room shows no composer"));
    field->setFocus();
    // First a message sent as the service stops answering sends: pending at the sign-out when it
    // goes by the held request, already sent when by the realtime socket. Either way it lands at
    // most once, and only as the demo user's.
    QString pending = QStringLiteral("Pending words ");
    for (const QChar c : tourRandomPassword())
        if (c.isLetter() && pending.size() < 26)
            pending += c.toLower();
    context.backend->holdAnswers("POST", QStringLiteral("/api/v1/chat/send"));
    QTest::keyClicks(field, pending);
    QTest::keyClick(field, Qt::Key_Return);
    const auto storedWith = [&store, privateRoom](const QString& text) {
        QStringList senders;
        for (const tolvik::Json& message : store.roomMessages(privateRoom, 0, 0, 200, true))
            if (QString::fromStdString(message.value("content", std::string())).contains(text))
                senders.append(QString::fromStdString(message.value("sender_id", std::string())));
        return senders;
    };
    auto cleared = tourWaitUntil([field] { return field && field->toPlainText().isEmpty(); }, kTourShowCapMs);
    if (!co_await std::move(cleared))
        co_return tourFail(context, journey, QStringLiteral("sign-out-pending"), QStringLiteral("Enter did not send the message"));
    // Either way the message leaves: stored by the realtime socket, or its send held by the stand-in.
    auto gone = tourWaitUntil(
        [&context, &storedWith, pending] { return !storedWith(pending).isEmpty() || context.backend->heldCount() > 0; },
        kTourShowCapMs);
    if (!co_await std::move(gone))
        tourPrint(QStringLiteral("   sign-out: the message sent is neither stored nor held by the stand-in yet"));
    const bool heldBack = storedWith(pending).isEmpty() && context.backend->heldCount() > 0;
    tourPrint(heldBack ? QStringLiteral("   sign-out: the message waits on the held send")
                       : QStringLiteral("   sign-out: the message went out by the realtime socket before the sign-out"));
    QTest::keyClicks(field, draft);
    auto drafted = tourCaptureWhen(
        context, journey, QStringLiteral("sign-out-draft"), [field, draft] { return field && field->toPlainText() == draft; },
        QStringLiteral("the draft did not show in the composer"));
    if (!co_await std::move(drafted))
        co_return false;

    auto asked = tourAskLogout(context, journey, QStringLiteral("sign-out"));
    if (!co_await std::move(asked))
        co_return false;
    // Ada calls as the person is about to confirm: the ring is up at the sign-out.
    const std::optional<TourRoom> general = tourDemoRoom(context, journey, QStringLiteral("General"));
    if (!general)
        co_return false;
    const QString adaToken = context.backend->signIn(ada->id);
    tolvik::CallsV2Client adaCalls({tolvik::HttpTransport::instance(), tolvik::Scheduler::instance(),
                                    [] { return tolvik::AppConstants::backendUrl(); }});
    const QString ringId = QStringLiteral("tour-sign-out-ring-") + QString::number(tolvik::Clock::instance().now().millis());
    auto created = adaCalls.create(adaToken, ringId, {user->id}, general->id, QStringLiteral("voice"));
    if (!co_await std::move(created))
        co_return tourFail(context, journey, QStringLiteral("sign-out-ring-create"), QStringLiteral("the stand-in made no call"));
    auto rung = adaCalls.ring(adaToken, ringId, QStringList{user->id});
    if (!co_await std::move(rung))
        co_return tourFail(context, journey, QStringLiteral("sign-out-ring"), QStringLiteral("the stand-in rang nobody"));
    auto ringing = tourCaptureWhen(
        context, journey, QStringLiteral("sign-out-ringing"), [window] { return window && journeySignOutRingShown(window); },
        QStringLiteral("Ada's call did not ring"));
    if (!co_await std::move(ringing))
        co_return false;
    // This installation's hook token, which stays whoever signs in next.
    const QString hookToken = journeySignOutPreference(journeySignOutPreferencesFile(), "time_tracker.hook_token");
    if (hookToken.isEmpty())
        co_return tourFail(context, journey, QStringLiteral("sign-out-no-hook-token"),
                           QStringLiteral("the preferences hold no tracker hook token before the sign-out"));
    // The service stops answering as the person confirms: nothing of the sign-out waits for it.
    context.backend->clearRequestLog();
    context.backend->holdAnswers(QByteArray(), QStringLiteral("/"));
    context.backendAway = true;
    QElapsedTimer took;
    took.start();
    tourClickShown(window, QStringLiteral("confirmAccept"));
    auto atAuth = tourWaitUntil([window] { return window && tourVisibleChild(window, QStringLiteral("authScreen")); },
                                kJourneySignOutCapMs);
    if (!co_await std::move(atAuth)) {
        QStringList waited;
        for (const tolvik::devbackend::HttpRequest& request : context.backend->requestLog())
            waited.append(QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path);
        co_return tourFail(context, journey, QStringLiteral("sign-out-stuck"),
                           QStringLiteral("no sign-in screen %1 s after Logout (at %2), the app having asked the service: %3")
                               .arg(kJourneySignOutCapMs / 1000)
                               .arg(tourLocation(), waited.join(QStringLiteral(", "))));
    }
    const qint64 signedOutMs = took.elapsed();
    const qsizetype heldAtSignIn = context.backend->heldCount();
    const qsizetype askedBySignIn = context.backend->requestLog().size();
    if (journeySignOutRingShown(window) || tolvik::CallAudioService::instance().ringtonePlaying())
        co_return tourFail(context, journey, QStringLiteral("sign-out-still-ringing"),
                           QStringLiteral("the sign-in screen shows with Ada's call still ringing"));
    tourCapture(context, QStringLiteral("sign-out-sign-in"),
                QStringLiteral("after %1 ms, %2 requests waiting on the service").arg(signedOutMs).arg(heldAtSignIn));
    // The session's end at the service goes on behind the sign-in screen: it gives up while the
    // service is still away, before the service answers again.
    auto gaveUp = tourSettle(context);
    co_await std::move(gaveUp);
    for (const QString& problem : context.transport->takeProblems())
        tourPrint(QStringLiteral("   http (away): ") + problem);
    // The service answers again; what it held is answered now, as sent.
    context.backend->stopHolding();
    auto answered = tourSettle(context);
    co_await std::move(answered);
    context.backendAway = false;
    // Nothing of the ring went out after the sign-out (no decline, no answer, no missed mark).
    const QList<tolvik::devbackend::HttpRequest> sentLater = context.backend->requestLog();
    for (qsizetype i = askedBySignIn; i < sentLater.size(); ++i)
        if (sentLater[i].path.contains(ringId))
            co_return tourFail(context, journey, QStringLiteral("sign-out-ring-sent"),
                               QStringLiteral("after the sign-out the app sent %1 %2")
                                   .arg(QString::fromLatin1(sentLater[i].method), sentLater[i].path));
    auto ended = adaCalls.end(adaToken, ringId);
    co_await std::move(ended);

    // On this computer nothing of the demo user stays but what is kept for them: the draft (with
    // its owner mark) until another account signs in here, and the last signed-in id.
    const QStringList needles{user->id, user->email, user->displayName, word, draft, pending};
    const QString keptText = QStringLiteral("chat_outbox_v2/outbox_") + user->id + QStringLiteral(".json");
    const QStringList left = journeySignOutLeftovers(needles, [&](const QString& path, const QString& needle, const QByteArray& bytes) {
        // Unsent text is kept for its author: the draft and the pending message (with the owner
        // mark) in the chat file, the pending message in the author's own outbox file.
        if (path.endsWith(QLatin1String("tolvik/brisko_chat.db")))
            return needle == draft || needle == pending || (needle == user->id && bytes.count(user->id.toUtf8()) <= 2);
        if (path.endsWith(keptText))
            return needle == pending || needle == user->id;
        return false;
    });
    if (!left.isEmpty())
        co_return tourFail(context, journey, QStringLiteral("sign-out-left-on-disk"),
                           QStringLiteral("after sign-out the HOME still holds the demo user's: ") + left.join(QStringLiteral("; ")));
    // What is kept is there: the draft with its owner in the chat file, the last signed-in id and
    // the hook token in the preferences; and every folder here is the user's alone, every file too.
    {
        QFile chat(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/brisko_chat.db"));
        const QByteArray chatBytes = chat.open(QIODevice::ReadOnly) ? chat.readAll() : QByteArray();
        if (!chatBytes.contains(draft.toUtf8()) || !chatBytes.contains(user->id.toUtf8()))
            co_return tourFail(context, journey, QStringLiteral("sign-out-draft-lost"),
                               QStringLiteral("after sign-out brisko_chat.db holds no draft of the demo user's"));
    }
    const tolvik::Json keptPrefs = journeySignOutPreferencesFile();
    if (journeySignOutPreference(keptPrefs, "brisko_last_auth_user_id") != user->id)
        co_return tourFail(context, journey, QStringLiteral("sign-out-last-user-lost"),
                           QStringLiteral("after sign-out the preferences' last signed-in id is \"%1\", not the demo user's")
                               .arg(journeySignOutPreference(keptPrefs, "brisko_last_auth_user_id")));
    if (journeySignOutPreference(keptPrefs, "time_tracker.hook_token") != hookToken)
        co_return tourFail(context, journey, QStringLiteral("sign-out-hook-token-lost"),
                           QStringLiteral("after sign-out the tracker's hook token is \"%1\", not \"%2\"")
                               .arg(journeySignOutPreference(keptPrefs, "time_tracker.hook_token"), hookToken));
    if (const QStringList open = journeySignOutOpenModes(); !open.isEmpty())
        co_return tourFail(context, journey, QStringLiteral("sign-out-open-modes"),
                           QStringLiteral("after sign-out these are not the user's alone: ") + open.join(QStringLiteral("; ")));
    // Ada signs in on the same window.
    const QString demoEmail = context.email;
    context.email = QString::fromLatin1(kJourneySignOutAdaEmail);
    auto signIn = tourSignIn(context);
    const bool signedIn = co_await std::move(signIn);
    context.email = demoEmail;
    if (!signedIn)
        co_return tourFail(context, journey, QStringLiteral("sign-out-ada-failed"), QStringLiteral("Ada could not sign in"));
    state = context.application->findChild<tolvik::StateContainer*>();
    const std::optional<tolvik::User> now = state ? state->read(tolvik::authProvider).state().user : std::nullopt;
    if (!now || now->id != ada->id)
        co_return tourFail(context, journey, QStringLiteral("sign-out-not-ada"), QStringLiteral("the window is not Ada's"));
    root = tourRootView(context);
    if (!root)
        co_return tourFail(context, journey, QStringLiteral("sign-out-no-shell"), QStringLiteral("Ada has no shell"));
    // Read once Ada is in: her first sign-in may make rooms of her own.
    QSet<QString> adaRooms;
    for (const tolvik::devbackend::RoomRecord& room : store.roomsOfUser(ada->id))
        adaRooms.insert(room.id);
    QStringList demoOnly;
    for (const tolvik::devbackend::RoomRecord& room : store.roomsOfUser(user->id))
        if (!adaRooms.contains(room.id))
            demoOnly.append(room.id);
    tourOpen(*root, QStringLiteral("/chats"));
    auto rooms = tourCaptureWhen(
        context, journey, QStringLiteral("sign-out-ada-chats"),
        [state] { return !state->read(tolvik::roomsNotifierProvider).state().chatRooms.isEmpty(); },
        QStringLiteral("Ada's chat list stays empty"));
    if (!co_await std::move(rooms))
        co_return false;
    // Her rooms again: some (her assistant's home) are made on first use, after the read above.
    for (const tolvik::devbackend::RoomRecord& room : store.roomsOfUser(ada->id))
        adaRooms.insert(room.id);
    for (const tolvik::ChatRoom& room : state->read(tolvik::roomsNotifierProvider).state().chatRooms) {
        if (!adaRooms.contains(room.id))
            co_return tourFail(context, journey, QStringLiteral("sign-out-leftover-room"),
                               QStringLiteral("Ada's list holds \"%1\", a room of the demo user only").arg(room.name.toOptional().value_or(room.id)));
    }
    for (const QString& roomId : demoOnly) {
        if (tourChatListRowOf(window, roomId))
            co_return tourFail(context, journey, QStringLiteral("sign-out-leftover-row"),
                               QStringLiteral("Ada's chat list shows a row of the demo user's room %1").arg(roomId));
    }

    // Ctrl+K for the demo user's word finds nothing of theirs.
    auto adaSearch = journeySignOutSearch(context, word, QStringLiteral("sign-out-ada-search"));
    const std::optional<QList<tolvik::SearchResult>> adaHits = co_await std::move(adaSearch);
    if (!adaHits)
        co_return tourFail(context, journey, QStringLiteral("sign-out-ada-search-stuck"),
                           QStringLiteral("Ctrl+K gave Ada no answer for \"%1\"").arg(word));
    for (const tolvik::SearchResult& hit : *adaHits) {
        const bool demoRoom = demoOnly.contains(hit.entityId) || (hit.navigationId && demoOnly.contains(*hit.navigationId));
        if (demoRoom || hit.snippet.value_or(QString()).contains(word) || hit.title.contains(word))
            co_return tourFail(context, journey, QStringLiteral("sign-out-leftover-search"),
                               QStringLiteral("Ada's search for \"%1\" shows \"%2\" of the demo user").arg(word, hit.title));
    }
    // The tray holds none of the demo user's rows.
    auto adaTray = journeySignOutTrayRows(context, QStringLiteral("sign-out-ada-notifications"));
    const std::optional<QList<tolvik::Json>> adaRows = co_await std::move(adaTray);
    if (!adaRows)
        co_return tourFail(context, journey, QStringLiteral("sign-out-ada-no-tray"), QStringLiteral("Ada has no notification tray"));
    for (const tolvik::Json& row : *adaRows)
        if (demoRowIds.contains(journeySignOutRowId(row)))
            co_return tourFail(context, journey, QStringLiteral("sign-out-leftover-notification"),
                               QStringLiteral("Ada's tray shows the demo user's notification %1").arg(journeySignOutRowId(row)));
    // The pending message went out as the demo user's (its held send answered) or not at all;
    // never as Ada's.
    for (const QString& sender : storedWith(pending))
        if (sender != user->id)
            co_return tourFail(context, journey, QStringLiteral("sign-out-sent-as-another"),
                               QStringLiteral("the demo user's pending message was stored as sent by %1").arg(sender));
    if (storedWith(pending).size() > 1)
        co_return tourFail(context, journey, QStringLiteral("sign-out-sent-twice"),
                           QStringLiteral("the demo user's pending message was stored %1 times").arg(storedWith(pending).size()));
    // Once Ada is in, not even the demo user's draft is left here (their id and name are in her
    // caches as her teammate's; the pending text stays in the demo user's own outbox file).
    const QStringList stillLeft = journeySignOutLeftovers({word, draft}, nullptr);
    if (!stillLeft.isEmpty())
        co_return tourFail(context, journey, QStringLiteral("sign-out-left-for-ada"),
                           QStringLiteral("with Ada signed in the HOME still holds the demo user's: ")
                               + stillLeft.join(QStringLiteral("; ")));
    // Ada signs out everywhere else from another computer: this window's session ends at the
    // service, and the sign-in screen comes within moments, not a "Can't reach Tolvik" page.
    const QString elsewhere = context.backend->signIn(ada->id);
    tolvik::devbackend::HttpRequest everywhere;
    everywhere.method = "POST";
    everywhere.path = QStringLiteral("/auth/v1/logout");
    everywhere.rawPath = everywhere.path;
    everywhere.query = QStringLiteral("scope=others");
    everywhere.headers = {{"Authorization", "Bearer " + elsewhere.toLatin1()},
                          {"apikey", context.backend->settings().anonKey.toLatin1()}};
    // The refresh the service refuses is how the window learns it.
    context.expectedHttp << QStringLiteral("POST /auth/v1/token -> 400");
    QElapsedTimer endedTook;
    endedTook.start();
    if (context.backend->routeNow(everywhere).status != 204)
        co_return tourFail(context, journey, QStringLiteral("sign-out-elsewhere-refused"),
                           QStringLiteral("the stand-in did not end Ada's other sessions"));
    auto endedAtAuth = tourWaitUntil(
        [window] { return window && tourVisibleChild(window, QStringLiteral("authScreen")); }, kJourneySignOutEndedMs);
    if (!co_await std::move(endedAtAuth))
        co_return tourFail(context, journey, QStringLiteral("sign-out-ended-elsewhere-stuck"),
                           QStringLiteral("%1 ms after Ada's session ended at the service the window still shows no "
                                          "sign-in screen")
                               .arg(endedTook.elapsed()));
    const qint64 endedMs = endedTook.elapsed();
    tourPrint(QStringLiteral("   sign-out: a session ended from another computer shows the sign-in screen after %1 ms")
                  .arg(endedMs));
    tourPrint(QStringLiteral("   sign-out: the sign-in screen after %1 ms; Ada sees %2 rooms of her own, none of the %3 "
                             "of the demo user only; her search for a word of theirs finds %4 hits (theirs: %5), "
                             "her tray %6 rows (theirs: %7), none of theirs")
                  .arg(signedOutMs)
                  .arg(state->read(tolvik::roomsNotifierProvider).state().chatRooms.size())
                  .arg(demoOnly.size())
                  .arg(adaHits->size())
                  .arg(demoHits->size())
                  .arg(adaRows->size())
                  .arg(demoRowIds.size()));
    co_return true;
}
