// The own assistant asked two ways, with Ada's client beside: in General, "@Demo User's Wendo" is
// picked from the @ picker after letters with a space, sent to the whole room and answered in a
// stream that both clients show; then from the assistant bar on Tasks, where the question opens in
// "My Wendo" in the rail and the room's list row holds the answer without the room being opened again.
#include "journeys.h"
#include "tour_peer.h"

#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/window/main_window.h"
#include "app_bootstrap/tolvik_app.h"
#include "dev_backend.h"
#include "providers/assistant/assistant_home_room.h"
#include "providers/auth/auth_notifier.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/state_container.h"
#include "screens/chat/chat_detail_screen.h"
#include "store.h"
#include "widgets/chat/composer/composer_audience_picker.h"
#include "widgets/chat/composer/mentions_overlay.h"
#include "widgets/chat/transcript/message_bubble.h"
#include "widgets/chat_list/chat_list_item.h"
#include "widgets/ui/text/atom_text_edit.h"
#include "widgets/wendo_bar/wendo_control_panel.h"

#include <QProcess>
#include <QTest>
#include <QTextEdit>

namespace {

constexpr auto kAssistantAsks = "assistant-asks";
constexpr auto kAssistantAsksPeerEmail = "ada@tolvik.local";
constexpr int kAssistantAsksReadyCapMs = 90000;
constexpr int kAssistantAsksStepCapMs = 30000;

QTextEdit* assistantAsksComposer(QWidget* window)
{
    for (auto* screen : window->findChildren<tolvik::ChatDetailScreen*>())
        if (screen->isVisible())
            if (auto* field = qobject_cast<QTextEdit*>(tourVisibleChild(screen, QStringLiteral("composerField"))))
                return field;
    return nullptr;
}

// The stand-in's finished answer of an agent in the room to the message holding `question`: its text, else empty.
QString assistantAsksAnswer(TourContext& context, const QString& roomId, const QString& question)
{
    if (!context.backend)
        return {};
    QString questionId;
    const QList<nlohmann::ordered_json> rows = context.backend->store().roomMessages(roomId, 0, 0, 50, true);
    for (const nlohmann::ordered_json& row : rows)
        if (QString::fromStdString(row.value("content", std::string())).contains(question))
            questionId = QString::fromStdString(row.value("id", std::string()));
    if (questionId.isEmpty())
        return {};
    for (const nlohmann::ordered_json& row : rows) {
        if (row.value("actor_kind", std::string()) != "agent" || row.value("generation_status", std::string()) != "complete")
            continue;
        const auto ai = row.find("ai_context");
        if (ai == row.end() || !ai->is_object() || !ai->contains("agent"))
            continue;
        if (QString::fromStdString((*ai)["agent"].value("trigger_message_id", std::string())) == questionId)
            return QString::fromStdString(row.value("content", std::string()));
    }
    return {};
}

std::optional<QString> assistantAsksAudience(TourContext& context, const QString& roomId, const QString& question)
{
    if (!context.backend)
        return std::nullopt;
    for (const nlohmann::ordered_json& row : context.backend->store().roomMessages(roomId, 0, 0, 50, true))
        if (QString::fromStdString(row.value("content", std::string())).contains(question))
            return QString::fromStdString(row.value("audience", std::string("internal")));
    return std::nullopt;
}

bool assistantAsksBubbleShows(QWidget* window, const QString& text)
{
    for (tolvik::MessageBubble* bubble : tourBubblesOnScreen(window))
        if (bubble->inputs().message.content.contains(text))
            return true;
    return false;
}

// The room the shown transcript is of (the rail's outside the chats).
std::optional<QString> assistantAsksShownRoom(QWidget* window)
{
    for (auto* screen : window->findChildren<tolvik::ChatDetailScreen*>())
        if (screen->isVisible() && screen->currentRoomId())
            return screen->currentRoomId();
    return std::nullopt;
}

} // namespace

QCoro::Task<bool> journeyAssistantAsks(TourContext& context)
{
    const QString journey = QString::fromLatin1(kAssistantAsks);
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    const std::optional<tolvik::User> user = state->read(tolvik::authProvider).state().user;
    if (!user || !context.backend)
        co_return tourFail(context, journey, QStringLiteral("assistant-asks-start"), QStringLiteral("nobody is signed in"));
    const std::optional<TourRoom> general = tourDemoRoom(context, journey, QStringLiteral("General"));
    if (!general)
        co_return false;
    const QString stamp = tourRandomPassword().left(6);
    const QString roomQuestion = QStringLiteral("where does the release stand? ") + stamp;
    const QString barQuestion = QStringLiteral("and where does the release stand now? ") + stamp;

    TourPeer peer;
    if (!peer.start(context, journey, QStringLiteral("peer"), QString::fromLatin1(kAssistantAsksPeerEmail),
                    {QStringLiteral("--peer-watch"), QStringLiteral("room-and-tasks"), QStringLiteral("--peer-watch-arg"),
                     general->id, QStringLiteral("--peer-route"), QStringLiteral("/tasks")}))
        co_return false;
    auto opened = tourOpenRoom(context, general->id, general->teamId, QStringLiteral("assistant-asks-general"));
    if (!co_await std::move(opened))
        co_return false;
    TourPeer* reading = &peer;
    QProcess* process = peer.process.get();
    auto up = tourWaitUntil([reading, process] { return reading->ready || process->state() == QProcess::NotRunning; },
                            kAssistantAsksReadyCapMs);
    co_await std::move(up);
    if (!peer.ready)
        co_return tourFail(context, journey, QStringLiteral("assistant-asks-peer"),
                           QStringLiteral("Ada's client was not ready; its last words:\n") + peer.tail());

    // "@Demo U", the space kept by the picker, then more letters and the row taken with Return.
    QWidget* window = context.application->mainWindow();
    QTextEdit* field = assistantAsksComposer(window);
    if (!field)
        co_return tourFail(context, journey, QStringLiteral("assistant-asks-composer"), QStringLiteral("General shows no composer"));
    field->setFocus();
    const auto pickerShown = [window] { return tourVisibleChild(window, QStringLiteral("mentionsOverlay")) != nullptr; };
    for (const QString& letters : {QStringLiteral("@Demo"), QStringLiteral(" U"), QStringLiteral("ser's W")}) {
        QTest::keyClicks(field, letters);
        auto picker = tourWaitUntil(pickerShown, kAssistantAsksStepCapMs);
        if (!co_await std::move(picker))
            co_return tourFail(context, journey, QStringLiteral("assistant-asks-picker"),
                               QStringLiteral("the picker is not open after \"%1\"").arg(field->toPlainText()));
        auto narrowed = tourSettle(context);
        co_await std::move(narrowed);
    }
    tourCapture(context, QStringLiteral("assistant-asks-picker"), QStringLiteral("\"@Demo User's W\" typed"));
    QTest::keyClick(field, Qt::Key_Return);
    auto* atoms = qobject_cast<tolvik::AtomTextEdit*>(field);
    const QString picked = atoms ? atoms->rawText() : field->toPlainText();
    if (!picked.contains(QLatin1String("Demo User's Wendo")) || picked.contains(QLatin1String("@Demo User's W ")))
        co_return tourFail(context, journey, QStringLiteral("assistant-asks-picker"),
                           QStringLiteral("the picker left \"%1\" in the composer").arg(picked));
    QTest::keyClicks(field, roomQuestion);
    // Naming only one's own assistant offers a private question; this one is for the whole room.
    auto audienceShown = tourWaitUntil(
        [window] { return tourVisibleChild(window, QStringLiteral("composerAudiencePicker")) != nullptr; },
        kAssistantAsksStepCapMs);
    if (!co_await std::move(audienceShown))
        co_return tourFail(context, journey, QStringLiteral("assistant-asks-audience"), QStringLiteral("the composer offers no audience"));
    auto* audience = qobject_cast<tolvik::ComposerAudiencePicker*>(tourVisibleChild(window, QStringLiteral("composerAudiencePicker")));
    if (!audience)
        co_return tourFail(context, journey, QStringLiteral("assistant-asks-audience"), QStringLiteral("the audience picker went away"));
    Q_EMIT audience->chosen(audience->inputs().roomId, tolvik::ComposerAudience::internal);
    auto pickedAudience = tourSettle(context);
    co_await std::move(pickedAudience);
    QTest::keyClick(field, Qt::Key_Return);

    TourContext* ctx = &context;
    const QString generalId = general->id;
    auto answered = tourWaitUntil([ctx, generalId, roomQuestion] { return !assistantAsksAnswer(*ctx, generalId, roomQuestion).isEmpty(); },
                                  kAssistantAsksStepCapMs);
    if (!co_await std::move(answered))
        co_return tourFail(context, journey, QStringLiteral("assistant-asks-answer"), QStringLiteral("the assistant never finished an answer in General"));
    if (assistantAsksAudience(context, generalId, roomQuestion) != QStringLiteral("internal"))
        co_return tourFail(context, journey, QStringLiteral("assistant-asks-answer"), QStringLiteral("the question did not go to the whole room"));
    const QString roomAnswer = assistantAsksAnswer(context, generalId, roomQuestion);
    auto shown = tourWaitUntil([window, roomAnswer] { return assistantAsksBubbleShows(window, roomAnswer); }, kAssistantAsksStepCapMs);
    if (!co_await std::move(shown))
        co_return tourFail(context, journey, QStringLiteral("assistant-asks-answer"),
                           QStringLiteral("General does not show the finished answer \"%1\"").arg(roomAnswer));
    auto answerSettled = tourSettle(context);
    tourCapture(context, QStringLiteral("assistant-asks-answer"), co_await std::move(answerSettled));
    for (const QString& text : {roomQuestion, roomAnswer}) {
        auto found = tourPeerFinds(peer, journey, text, kAssistantAsksStepCapMs);
        if (!co_await std::move(found))
            co_return tourFail(context, journey, QStringLiteral("assistant-asks-peer"),
                               QStringLiteral("Ada's client does not hold \"%1\"").arg(text));
    }

    // The bar on Tasks: the question opens where it went, the assistant's own room.
    tolvik::TolvikApp* root = tourRootView(context);
    if (!root)
        co_return tourFail(context, journey, QStringLiteral("assistant-asks-bar"), QStringLiteral("no root view"));
    tourOpen(*root, QStringLiteral("/tasks"));
    auto barUp = tourWaitUntil([window] { return tourVisibleChild(window, QStringLiteral("wendo-control-panel")) != nullptr; },
                               kAssistantAsksStepCapMs);
    if (!co_await std::move(barUp))
        co_return tourFail(context, journey, QStringLiteral("assistant-asks-bar"), QStringLiteral("Tasks shows no assistant bar"));
    QPointer<tolvik::WendoControlPanel> bar =
        qobject_cast<tolvik::WendoControlPanel*>(tourVisibleChild(window, QStringLiteral("wendo-control-panel")));
    window->activateWindow();
    bar->field()->setFocus(Qt::MouseFocusReason);
    QPointer<QWidget> barField(bar->field());
    auto focused = tourWaitUntil([barField] { return barField && barField->hasFocus(); }, kAssistantAsksStepCapMs);
    co_await std::move(focused);
    if (!bar)
        co_return tourFail(context, journey, QStringLiteral("assistant-asks-bar"), QStringLiteral("the assistant bar went away"));
    QTest::keyClicks(bar->field(), barQuestion);
    QTest::keyClick(bar->field(), Qt::Key_Return);
    const std::optional<QString> homeId = state->read(tolvik::ownAssistantHomeIdProvider).state();
    if (!homeId)
        co_return tourFail(context, journey, QStringLiteral("assistant-asks-bar"), QStringLiteral("no assistant home is known"));
    const QString home = *homeId;
    auto barAnswered = tourWaitUntil([ctx, home, barQuestion] { return !assistantAsksAnswer(*ctx, home, barQuestion).isEmpty(); },
                                     kAssistantAsksStepCapMs);
    if (!co_await std::move(barAnswered))
        co_return tourFail(context, journey, QStringLiteral("assistant-asks-bar"), QStringLiteral("the bar's question got no answer in My Wendo"));
    const QString barAnswer = assistantAsksAnswer(context, home, barQuestion);
    auto railShows = tourWaitUntil(
        [window, home, barQuestion, barAnswer] {
            return assistantAsksShownRoom(window) == home && assistantAsksBubbleShows(window, barQuestion)
                   && assistantAsksBubbleShows(window, barAnswer);
        },
        kAssistantAsksStepCapMs);
    const bool inRail = co_await std::move(railShows);
    auto barSettled = tourSettle(context);
    tourCapture(context, QStringLiteral("assistant-asks-bar"), co_await std::move(barSettled));
    if (!inRail)
        co_return tourFail(context, journey, QStringLiteral("assistant-asks-bar"),
                           QStringLiteral("the bar's question and its answer do not show in My Wendo (shown: %1)")
                               .arg(assistantAsksShownRoom(window).value_or(QStringLiteral("no room"))));

    // The list's row of the room follows at once, while the chats are not on screen.
    QPointer<tolvik::StateContainer> guarded(state);
    auto rowFollows = tourWaitUntil(
        [guarded, home, barAnswer] {
            if (!guarded)
                return false;
            for (const auto& row : guarded->read(tolvik::chatRoomsProvider).state().items())
                if (row->id == home)
                    return row->lastMessageContent.value_or(QString()).contains(barAnswer);
            return false;
        },
        kAssistantAsksStepCapMs);
    if (!co_await std::move(rowFollows))
        co_return tourFail(context, journey, QStringLiteral("assistant-asks-bar"),
                           QStringLiteral("the chat list's My Wendo row does not hold the answer"));

    // The chat list's "My Wendo" row holds the answer now, without the room being opened again.
    tourOpen(*root, QStringLiteral("/chats"));
    const auto rowText = [window, home] {
        for (QWidget* widget : window->findChildren<QWidget*>(home))
            if (auto* item = dynamic_cast<tolvik::ChatListItem*>(widget); item && item->isVisible())
                return item->value().preview;
        return QString();
    };
    const QString answerStart = barAnswer.left(24);
    auto rowShows = tourWaitUntil([rowText, answerStart] { return rowText().contains(answerStart); }, kAssistantAsksStepCapMs);
    const bool listed = co_await std::move(rowShows);
    auto listSettled = tourSettle(context);
    tourCapture(context, QStringLiteral("assistant-asks-list"), co_await std::move(listSettled));
    peer.tell(QStringLiteral("DONE"));
    auto ended = tourWaitUntil([process] { return process->state() == QProcess::NotRunning; }, 30000);
    co_await std::move(ended);
    if (!listed)
        co_return tourFail(context, journey, QStringLiteral("assistant-asks-list"),
                           QStringLiteral("the My Wendo row reads \"%1\", not the answer").arg(rowText()));
    if (process->exitCode() != 0)
        co_return tourFail(context, journey, QStringLiteral("assistant-asks-peer"),
                           QStringLiteral("Ada's client failed; its last words:\n") + peer.tail());
    tourPrint(QStringLiteral("   General and My Wendo show the answers; Ada holds the room's: %1").arg(roomAnswer));
    co_return true;
}
