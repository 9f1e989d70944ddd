// A document linked from chat: on a narrow window an imported archive of the demo workspace
// opens over General in the full-screen viewer with its file card, and Escape closes it.
#include "../tour_kit.h"

#include "api_context.h"
#include "app_bootstrap/application.h"
#include "dev_backend.h"
#include "documents/document_records.h"
#include "json_util.h"
#include "providers/auth/auth_notifier.h"
#include "providers/state/state_container.h"
#include "screens/chat/chat_detail_screen.h"
#include "screens/chat/chat_link_routing.h"
#include "screens/document_viewers/document_pane_view.h"
#include "screens/document_viewers/document_viewer_screen.h"
#include "store.h"
#include "widgets/documents/document_viewer_card.h"

#include <nlohmann/json.hpp>

#include <QPointer>
#include <QTest>

namespace {

constexpr int kJourneyDocumentViewersCapMs = 10000;

template<typename View>
View* journeyDocumentViewersShown(QWidget* window)
{
    for (View* view : window->findChildren<View*>())
        if (view->isVisible())
            return view;
    return nullptr;
}

} // namespace

QCoro::Task<bool> journeyDocumentViewers(TourContext& context)
{
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    const std::optional<tolvik::User> user = state->read(tolvik::authProvider).state().user;
    if (!user || !context.backend)
        co_return tourFail(context, QStringLiteral("document-viewers"), QStringLiteral("document-viewers"),
                           QStringLiteral("nobody is signed in"));
    tolvik::devbackend::Store& store = context.backend->store();
    QString roomId;
    QString teamId;
    for (const tolvik::devbackend::RoomRecord& room : store.roomsOfUser(user->id))
        if (room.name == QLatin1String("General")) {
            roomId = room.id;
            teamId = room.teamId;
        }
    if (roomId.isEmpty())
        co_return tourFail(context, QStringLiteral("document-viewers"), QStringLiteral("document-viewers"),
                           QStringLiteral("the demo workspace has no General"));

    // An imported archive the stand-in holds: no preview, so the file card shows.
    const QString id = tolvik::devbackend::newUuid();
    const QString path = QStringLiteral("documents/imports/release-assets.zip");
    store.putObject(QStringLiteral("documents"), path,
                    tolvik::devbackend::StoredObject{user->id, QStringLiteral("application/zip"), QByteArray("PK\x03\x04"),
                                                     tolvik::devbackend::nowMicros()});
    tolvik::devbackend::documentRoutesWrite(store, tolvik::devbackend::Json{{"id", tolvik::devbackend::toStd(id)},
                                                                            {"title", "Release assets"},
                                                                            {"type", "imported"},
                                                                            {"file_url", tolvik::devbackend::toStd(path)},
                                                                            {"file_name", "release-assets.zip"},
                                                                            {"file_size", 4},
                                                                            {"team_id", tolvik::devbackend::toStd(teamId)},
                                                                            {"created_by", tolvik::devbackend::toStd(user->id)}});
    tolvik::devbackend::documentRoutesIndex(store, teamId, id);

    // On a narrow window the room is a page of its own, and a document opens over it in the
    // full-screen viewer.
    QPointer<QWidget> window = context.application->mainWindow();
    const QSize wide = window->size();
    window->resize(700, wide.height());
    auto settled = tourSettle(context);
    co_await std::move(settled);
    auto opened = tourOpenRoom(context, roomId, teamId, QStringLiteral("document-viewers-room"));
    if (!co_await std::move(opened)) {
        window->resize(wide);
        co_return false;
    }
    auto* room = journeyDocumentViewersShown<tolvik::ChatDetailScreen>(window);
    if (!room) {
        window->resize(wide);
        co_return tourFail(context, QStringLiteral("document-viewers"), QStringLiteral("document-viewers"),
                           QStringLiteral("General did not show"));
    }
    tolvik::openDocumentFromChat(*state, room, id);
    const auto viewerShown = [window] {
        auto* viewer = window ? journeyDocumentViewersShown<tolvik::DocumentViewerScreen>(window) : nullptr;
        return viewer && journeyDocumentViewersShown<tolvik::DocumentViewerCard>(viewer) != nullptr;
    };
    auto overChat = tourCaptureWhen(context, QStringLiteral("document-viewers"), QStringLiteral("document-viewers-page"),
                                    viewerShown, QStringLiteral("the full-screen viewer did not show its file card"));
    if (!co_await std::move(overChat)) {
        window->resize(wide);
        co_return false;
    }
    QPointer<tolvik::DocumentViewerScreen> viewer = journeyDocumentViewersShown<tolvik::DocumentViewerScreen>(window);
    QTest::keyClick(viewer.data(), Qt::Key_Escape);
    auto closed = tourWaitUntil([viewer] { return !viewer || !viewer->isVisible(); }, kJourneyDocumentViewersCapMs);
    const bool gone = co_await std::move(closed);
    window->resize(wide);
    if (!gone)
        co_return tourFail(context, QStringLiteral("document-viewers"), QStringLiteral("document-viewers-escape"),
                           QStringLiteral("Escape did not close the viewer"));
    auto back = tourSettle(context);
    co_await std::move(back);
    tourCapture(context, QStringLiteral("document-viewers-closed"), {});
    co_return true;
}
