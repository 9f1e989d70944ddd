#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

namespace tolvik {

class StateContainer;

inline constexpr const char* kWendoThreadFailed = "Couldn't start the conversation with Wendo. Please retry.";

// Opens the document's one discussion room in the chats area (the held room without a request);
// a failed room request reaches the caller, which says so in its own words. Nothing opens when
// `context` is gone by the time the room is known.
[[nodiscard]] QCoro::Task<void> openDocumentDiscussionRoom(QPointer<QWidget> context, StateContainer& state,
                                                           QString documentId);
// A private conversation with the user's assistant about the document, beside it; on a narrow
// window, without linked work, or for the page of the secondary pane, the discussion instead.
[[nodiscard]] QCoro::Task<void> askWendoAboutDocument(QPointer<QWidget> context, StateContainer& state,
                                                      QString documentId);

} // namespace tolvik
