// Open and save files in "General", as a person does: a file Noor sent (by its
// save control, then by its card) and one the demo user sent (by its card, twice).
// Each lands in Documents once; the second tap opens that document, whose back
// arrow returns to the room; the snack bars say where the file went.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/window/main_window.h"
#include "api_context.h"
#include "chat/chat_service.h"
#include "seeds/demo_file_seed.h"
#include "dev_backend.h"
#include "documents/document_records.h"
#include "json_util.h"
#include "providers/auth/auth_notifier.h"
#include "providers/state/state_container.h"
#include "store.h"
#include "widgets/chat/transcript/message_bubble.h"
#include "widgets/chat_media/file_card.h"
#include "widgets/chat_media/file_save_control.h"
#include "widgets/common/snack_bar_host.h"

#include <nlohmann/json.hpp>

#include <QPointer>
#include <QTest>

#include <memory>

namespace {

constexpr int kJourneyFilesCapMs = 10000;

// Posts a PDF file message into the room as `senderId`, its file in storage.
void journeyFilesPost(tolvik::devbackend::DevBackend& backend, const QString& roomId, const QString& senderId,
                      const QString& name)
{
    using tolvik::devbackend::Json;
    const QByteArray pdf = tolvik::devbackend::demoSamplePdf(name);
    const QString path = QStringLiteral("chat_uploads/%1/%2").arg(roomId, name);
    backend.store().putObject(QStringLiteral("documents"), path,
                              tolvik::devbackend::StoredObject{senderId, QStringLiteral("application/pdf"), pdf,
                                                               tolvik::devbackend::nowMicros()});
    const Json message{{"id", tolvik::devbackend::toStd(tolvik::devbackend::newUuid())},
                       {"room_id", tolvik::devbackend::toStd(roomId)},
                       {"content", tolvik::devbackend::toStd(name)},
                       {"message_type", "file"},
                       {"file_url", tolvik::devbackend::toStd(path)},
                       {"file_name", tolvik::devbackend::toStd(name)},
                       {"file_size", pdf.size()},
                       {"mime_type", "application/pdf"}};
    backend.chat().send(senderId, message, QString());
}

// The shown card of the file message of that name.
tolvik::FileCard* journeyFilesCard(QWidget* window, const QString& name)
{
    for (auto* card : window->findChildren<tolvik::FileCard*>()) {
        if (!card->isVisible())
            continue;
        for (QWidget* up = card->parentWidget(); up; up = up->parentWidget()) {
            if (auto* bubble = qobject_cast<tolvik::MessageBubble*>(up)) {
                if (bubble->inputs().message.fileName == name)
                    return card;
                break;
            }
        }
    }
    return nullptr;
}

// The save control shown on the card's message, when there is one.
tolvik::FileSaveControl* journeyFilesSaveControl(tolvik::FileCard* card)
{
    if (!card || !card->parentWidget())
        return nullptr;
    for (auto* control : card->parentWidget()->findChildren<tolvik::FileSaveControl*>())
        if (control->isVisible())
            return control;
    return nullptr;
}

// The workspace's documents on the stand-in that carry this file name.
int journeyFilesDocuments(tolvik::devbackend::Store& store, const QString& teamId, const QString& name)
{
    int count = 0;
    for (const tolvik::devbackend::Json& document : tolvik::devbackend::documentRoutesOfTeam(store, teamId))
        if (tolvik::devbackend::jsonString(document, "file_name") == name)
            ++count;
    return count;
}

struct JourneyFilesRoom
{
    QString id;
    QString teamId;
};

// One tap (on the card, or on its save control) and what it must end in: the
// snack bar text, the Documents area, and one document of that name.
QCoro::Task<bool> journeyFilesTap(TourContext& context, JourneyFilesRoom room, QString name, bool onControl,
                                  QString expected, std::shared_ptr<QStringList> snacks)
{
    auto reopened = tourOpenRoom(context, room.id, room.teamId, QStringLiteral("files-room"));
    if (!co_await std::move(reopened))
        co_return false;
    QWidget* window = context.application->mainWindow();
    auto shown = tourWaitUntil([window, name] { return journeyFilesCard(window, name) != nullptr; }, kJourneyFilesCapMs);
    if (!co_await std::move(shown)) {
        tourPrintError(QStringLiteral("files: no card for \"%1\"").arg(name));
        co_return false;
    }
    QPointer<tolvik::FileCard> card(journeyFilesCard(window, name));
    QPointer<QWidget> target = card.data();
    if (onControl) {
        target = journeyFilesSaveControl(card);
        if (!target) {
            tourCapture(context, QStringLiteral("files-no-save-control"), {});
            tourPrintError(QStringLiteral("files: the received \"%1\" shows no save control").arg(name));
            co_return false;
        }
    }
    snacks->clear();
    QTest::mouseClick(target, Qt::LeftButton, {}, onControl ? target->rect().center() : QPoint(40, 40));
    auto told = tourWaitUntil([snacks, expected] { return snacks->contains(expected); }, kJourneyFilesCapMs);
    if (!co_await std::move(told)) {
        tourCapture(context, QStringLiteral("files-no-notice"), snacks->join(QStringLiteral(" | ")));
        tourPrintError(QStringLiteral("files: no \"%1\" (seen: %2)").arg(expected, snacks->join(QStringLiteral(" | "))));
        co_return false;
    }
    auto settled = tourSettle(context);
    co_await std::move(settled);
    tourCapture(context, QStringLiteral("files-") + tourSlug(expected), {});
    if (!tourLocation().startsWith(QStringLiteral("/documents"))) {
        tourPrintError(QStringLiteral("files: \"%1\" did not open Documents (at %2)").arg(name, tourLocation()));
        co_return false;
    }
    const int documents = journeyFilesDocuments(context.backend->store(), room.teamId, name);
    if (documents != 1) {
        tourPrintError(QStringLiteral("files: Documents holds %1 copies of \"%2\"").arg(documents).arg(name));
        co_return false;
    }
    co_return true;
}

} // namespace

QCoro::Task<bool> journeyFiles(TourContext& context)
{
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    const std::optional<tolvik::User> user = state->read(tolvik::authProvider).state().user;
    if (!user || !context.backend) {
        tourPrintError(QStringLiteral("files: nobody is signed in"));
        co_return false;
    }
    tolvik::devbackend::Store& store = context.backend->store();
    JourneyFilesRoom general;
    for (const tolvik::devbackend::RoomRecord& room : store.roomsOfUser(user->id))
        if (room.name == QLatin1String("General"))
            general = {room.id, room.teamId};
    const std::optional<tolvik::devbackend::UserRecord> noor = store.userByEmail(QStringLiteral("noor@tolvik.local"));
    if (general.id.isEmpty() || !noor) {
        tourPrintError(QStringLiteral("files: the demo workspace has no \"General\" with Noor"));
        co_return false;
    }
    const QString received = QStringLiteral("Q3 plan.pdf");
    const QString sent = QStringLiteral("Launch notes.pdf");
    journeyFilesPost(*context.backend, general.id, noor->id, received);
    journeyFilesPost(*context.backend, general.id, user->id, sent);

    auto snacks = std::make_shared<QStringList>();
    QWidget* window = context.application->mainWindow();
    tolvik::SnackBarHost* host = tolvik::SnackBarHost::forWidget(window);
    if (!host) {
        tourPrintError(QStringLiteral("files: the window has no snack bars"));
        co_return false;
    }
    QObject::connect(host, &tolvik::SnackBarHost::snackBarShown, host,
                     [host, snacks](quint64) { snacks->append(host->currentText()); });
    const auto quoted = [](const QString& name) -> QString { return QLatin1Char('"') + name + QLatin1Char('"'); };
    const auto posts = [&context] {
        return context.backend->requestsTo(QStringLiteral("/api/v1/documents/"), "POST").size();
    };
    const qsizetype postsBefore = posts();

    // Noor's file: its save control saves it (and says so), then the card opens that copy.
    auto saved = journeyFilesTap(context, general, received, true,
                                 QStringLiteral("Saved ") + quoted(received) + QStringLiteral(" to Documents"), snacks);
    if (!co_await std::move(saved))
        co_return false;
    auto opened = journeyFilesTap(context, general, received, false,
                                  QStringLiteral("Opening ") + quoted(received) + QStringLiteral(" in Documents"), snacks);
    if (!co_await std::move(opened))
        co_return false;
    if (journeyFilesSaveControl(journeyFilesCard(window, received))) {
        tourPrintError(QStringLiteral("files: the save control still shows for a file in Documents"));
        co_return false;
    }
    // The document's back arrow returns to the room its card was in.
    auto arrow = tourWaitUntil([window] { return tourVisibleChild(window, QStringLiteral("documentPaneBack")) != nullptr; },
                               kJourneyFilesCapMs);
    if (!co_await std::move(arrow))
        co_return tourFail(context, QStringLiteral("files"), QStringLiteral("files-no-back-arrow"),
                           QStringLiteral("the document opened from the card shows no back arrow"));
    QWidget* back = tourVisibleChild(window, QStringLiteral("documentPaneBack"));
    QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
    auto returned = tourCaptureWhen(
        context, QStringLiteral("files"), QStringLiteral("files-back-to-room"),
        [window, received] {
            return tourLocation().startsWith(QStringLiteral("/chats")) && journeyFilesCard(window, received) != nullptr;
        },
        QStringLiteral("the back arrow did not return to General"));
    if (!co_await std::move(returned))
        co_return false;

    // The user's own file: no save control; the first tap saves, the second opens.
    auto ownSaved = journeyFilesTap(context, general, sent, false,
                                    QStringLiteral("Saved ") + quoted(sent) + QStringLiteral(" to Documents"), snacks);
    if (!co_await std::move(ownSaved))
        co_return false;
    auto ownOpened = journeyFilesTap(context, general, sent, false,
                                     QStringLiteral("Opening ") + quoted(sent) + QStringLiteral(" in Documents"), snacks);
    if (!co_await std::move(ownOpened))
        co_return false;

    if (posts() - postsBefore != 2) {
        tourPrintError(QStringLiteral("files: %1 documents were registered for two files").arg(posts() - postsBefore));
        co_return false;
    }
    tourPrint(QStringLiteral("   files: two files saved once each and opened again"));
    co_return true;
}
