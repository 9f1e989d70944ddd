// A meeting recorded this morning in Weekly sync: its card's "Notepad" opens the notes beside the
// room, the notepad's transcript link shows the transcript by speakers, the unnamed voice's pill is
// clicked and Noor picked from the meeting's people, and the stand-in's transcript takes the name.
// Then on a narrow window the same link pushes the notepad as a page, which its close pops.
#include "journeys.h"
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "dev_backend.h"
#include "documents/document_records.h"
#include "json_util.h"
#include "models/chat/agents/call_facts.h"
#include "screens/chat/chat_detail_screen.h"
#include "screens/meetings/call_transcript_view.h"
#include "screens/meetings/meeting_notepad.h"
#include "screens/meetings/speaker_picker.h"
#include "store.h"
#include "widgets/calls/call_row.h"
#include "widgets/meetings/speaker_pill.h"
#include "widgets/ui/controls/app_interaction.h"

#include <nlohmann/json.hpp>

#include <QPointer>
#include <QTest>

namespace {

const char* const kJourneyMeetingNotesTitle = "Launch review";
const char* const kJourneyMeetingNotesTranscript = "demo-doc-meeting-transcript";

// The seeded transcript again, its voice unnamed: a second run names it once more.
void journeyMeetingNotesReset(tolvik::devbackend::Store& store)
{
    std::optional<tolvik::Json> document
        = tolvik::devbackend::documentRoutesRead(store, QString::fromLatin1(kJourneyMeetingNotesTranscript));
    if (!document)
        return;
    QString content = QString::fromStdString(document->value("content", std::string()));
    content.replace(QStringLiteral("Noor Haddad: "), QStringLiteral("Speaker B: "));
    (*document)["content"] = content.toStdString();
    (*document)["content_sha256"] = tolvik::devbackend::documentRoutesContentHash(content).toStdString();
    tolvik::devbackend::documentRoutesWrite(store, *document);
}

tolvik::CallRow* journeyMeetingNotesCard(QWidget* window)
{
    if (!window)
        return nullptr;
    for (tolvik::CallRow* row : window->findChildren<tolvik::CallRow*>()) {
        if (!row->isVisible())
            continue;
        const tolvik::CallFacts facts = tolvik::callFactsOf(row->inputs().message);
        if (facts.meeting && facts.meeting->title == QLatin1String(kJourneyMeetingNotesTitle))
            return row;
    }
    return nullptr;
}

// The card's "Notepad" link, once the card offers it.
QWidget* journeyMeetingNotesLink(QWidget* window)
{
    tolvik::CallRow* card = journeyMeetingNotesCard(window);
    if (!card || tolvik::callRowControl(card->inputs(), card->inputs().choice).label != QLatin1String("Notepad"))
        return nullptr;
    QWidget* link = card->findChild<QWidget*>(QStringLiteral("call-row-action"));
    return link && link->isVisible() ? link : nullptr;
}

template<typename View>
View* journeyMeetingNotesShown(QWidget* root)
{
    if (!root)
        return nullptr;
    for (View* view : root->findChildren<View*>())
        if (view->isVisible())
            return view;
    return nullptr;
}

// A pill of the transcript by speakers, by the voice's label or by the name it shows.
tolvik::SpeakerPill* journeyMeetingNotesPill(QWidget* window, const QString& label, const QString& text = {})
{
    auto* view = journeyMeetingNotesShown<tolvik::CallTranscriptView>(window);
    if (!view)
        return nullptr;
    for (tolvik::SpeakerPill* pill : view->findChildren<tolvik::SpeakerPill*>()) {
        if (!pill->isVisible())
            continue;
        if (text.isEmpty() ? pill->objectName() == QStringLiteral("speaker-pill-") + label : pill->shown().text == text)
            return pill;
    }
    return nullptr;
}

// The "Chat" tab of the live meeting's frame on the room page the chat list pushed (the room
// screen of the wide layout frames itself too as the window narrows, until the page replaces it).
QWidget* journeyMeetingNotesFrameChat(QWidget* window)
{
    QWidget* tab = tourVisibleChild(window, QStringLiteral("live_meeting_chat"));
    for (QWidget* up = tab; up; up = up->parentWidget())
        if (up->objectName() == QLatin1String("chatDetailPage"))
            return tab;
    return nullptr;
}

void journeyMeetingNotesClick(QWidget* widget)
{
    if (widget)
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

} // namespace

QCoro::Task<bool> journeyMeetingNotes(TourContext& context)
{
    const QString journey = QStringLiteral("meeting-notes");
    const std::optional<TourRoom> room = tourDemoRoom(context, journey, QStringLiteral("Weekly sync"));
    if (!room)
        co_return false;
    if (!context.backend)
        co_return tourFail(context, journey, journey, QStringLiteral("the journey needs the in-process stand-in"));
    tolvik::devbackend::Store& store = context.backend->store();
    journeyMeetingNotesReset(store);
    auto opened = tourOpenRoom(context, room->id, room->teamId, QStringLiteral("meeting-notes-room"));
    if (!co_await std::move(opened))
        co_return false;
    QPointer<QWidget> window = context.application->mainWindow();

    auto offered = tourWaitUntil([window] { return journeyMeetingNotesLink(window) != nullptr; }, 10000);
    if (!co_await std::move(offered))
        co_return tourFail(context, journey, QStringLiteral("meeting-notes-card"),
                           QStringLiteral("the recorded meeting's card offers no Notepad"));
    journeyMeetingNotesClick(journeyMeetingNotesLink(window));
    auto notepad = tourCaptureWhen(
        context, journey, QStringLiteral("meeting-notes-notepad"),
        [window] {
            auto* panel = journeyMeetingNotesShown<tolvik::MeetingNotepadPanel>(window);
            return panel && panel->title().contains(QLatin1String(kJourneyMeetingNotesTitle))
                && tourVisibleChild(panel, QStringLiteral("notepad-transcript"));
        },
        QStringLiteral("the notepad did not open beside the room with its transcript link"));
    if (!co_await std::move(notepad))
        co_return false;

    journeyMeetingNotesClick(
        tourVisibleChild(journeyMeetingNotesShown<tolvik::MeetingNotepadPanel>(window), QStringLiteral("notepad-transcript")));
    const QString unnamed = QStringLiteral("Speaker B");
    auto transcript = tourCaptureWhen(
        context, journey, QStringLiteral("meeting-notes-transcript"),
        [window, unnamed] { return journeyMeetingNotesPill(window, unnamed) != nullptr; },
        QStringLiteral("the transcript by speakers did not show the unnamed voice's pill"));
    if (!co_await std::move(transcript))
        co_return false;

    journeyMeetingNotesClick(journeyMeetingNotesPill(window, unnamed));
    const std::optional<tolvik::devbackend::UserRecord> noor = store.userByEmail(QStringLiteral("noor@tolvik.local"));
    if (!noor)
        co_return tourFail(context, journey, QStringLiteral("meeting-notes-picker"), QStringLiteral("the stand-in has no Noor"));
    const QString personRow = QStringLiteral("speaker-person-") + noor->id;
    auto picker = tourCaptureWhen(
        context, journey, QStringLiteral("meeting-notes-picker"),
        [window, personRow] {
            auto* shown = journeyMeetingNotesShown<tolvik::SpeakerPicker>(window);
            return shown && tourVisibleChild(shown, personRow);
        },
        QStringLiteral("the speaker picker did not offer Noor"));
    if (!co_await std::move(picker))
        co_return false;
    journeyMeetingNotesClick(tourVisibleChild(journeyMeetingNotesShown<tolvik::SpeakerPicker>(window), personRow));
    const QString named = QStringLiteral("Noor Haddad");
    auto renamed = tourCaptureWhen(
        context, journey, QStringLiteral("meeting-notes-named"),
        [window, named, &store] {
            const std::optional<tolvik::Json> document
                = tolvik::devbackend::documentRoutesRead(store, QString::fromLatin1(kJourneyMeetingNotesTranscript));
            const QString content = document ? QString::fromStdString(document->value("content", std::string())) : QString();
            return journeyMeetingNotesPill(window, {}, named) && content.contains(QStringLiteral("Noor Haddad: ")) && !content.contains(QStringLiteral("Speaker B: "));
        },
        QStringLiteral("the voice did not take Noor's name in the view and the stand-in's transcript"));
    if (!co_await std::move(renamed))
        co_return false;

    // Narrow: the room shows framed as the meeting recorded now, its chat a tab away, and the
    // card's notepad is a page over it.
    const QSize wide = window->size();
    window->resize(700, wide.height());
    const QString roomId = room->id;
    auto listed = tourWaitUntil([window, roomId] { return tourChatListRowOf(window, roomId) != nullptr; }, 10000);
    if (!co_await std::move(listed)) {
        window->resize(wide);
        co_return tourFail(context, journey, QStringLiteral("meeting-notes-narrow-list"),
                           QStringLiteral("the narrow chat list shows no Weekly sync"));
    }
    journeyMeetingNotesClick(tourChatListRowOf(window, roomId));
    auto framed = tourWaitUntil([window] { return journeyMeetingNotesFrameChat(window) != nullptr; }, 10000);
    if (!co_await std::move(framed)) {
        window->resize(wide);
        co_return tourFail(context, journey, QStringLiteral("meeting-notes-narrow-frame"),
                           QStringLiteral("the narrow room did not show the live meeting's frame"));
    }
    journeyMeetingNotesClick(journeyMeetingNotesFrameChat(window));
    auto chat = tourCaptureWhen(
        context, journey, QStringLiteral("meeting-notes-narrow-room"),
        [window] { return journeyMeetingNotesLink(window) != nullptr; },
        QStringLiteral("the narrow room's chat shows no Notepad on the card"));
    if (!co_await std::move(chat)) {
        window->resize(wide);
        co_return false;
    }
    // The card is drawn again as the room settles: the link is taken right before the click.
    auto linkShown = tourWaitUntil([window] { return journeyMeetingNotesLink(window) != nullptr; }, 10000);
    co_await std::move(linkShown);
    journeyMeetingNotesClick(journeyMeetingNotesLink(window));
    auto page = tourCaptureWhen(
        context, journey, QStringLiteral("meeting-notes-narrow-notepad"),
        [window] {
            auto* panel = journeyMeetingNotesShown<tolvik::MeetingNotepadPanel>(window);
            return panel && panel->width() >= 600 && tourVisibleChild(panel, QStringLiteral("notepad-close"));
        },
        QStringLiteral("the notepad did not open as a page on the narrow window"));
    if (!co_await std::move(page)) {
        window->resize(wide);
        co_return false;
    }
    QPointer<tolvik::MeetingNotepadPanel> pushed = journeyMeetingNotesShown<tolvik::MeetingNotepadPanel>(window);
    journeyMeetingNotesClick(tourVisibleChild(pushed, QStringLiteral("notepad-close")));
    auto popped = tourWaitUntil([pushed] { return !pushed || !pushed->isVisible(); }, 10000);
    const bool closed = co_await std::move(popped);
    window->resize(wide);
    if (!closed)
        co_return tourFail(context, journey, QStringLiteral("meeting-notes-narrow-close"),
                           QStringLiteral("closing the notepad page left it on show"));
    auto back = tourSettle(context);
    co_await std::move(back);
    tourCapture(context, QStringLiteral("meeting-notes-closed"), {});
    co_return true;
}
