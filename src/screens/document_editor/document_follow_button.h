#pragma once

#include "models/documents/document.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <optional>

namespace tolvik {

class StateContainer;
class TaskFollowButton;

// Following a document puts its discussion room in the inbox section of the room list. The owner
// always follows ("You own this, so you follow it"); while a request runs the toggle shows the
// state it asked for and takes no taps.
class DocumentFollowButton : public QWidget
{
    Q_OBJECT

public:
    static inline const QString kOwnerReason = QStringLiteral("You own this, so you follow it");
    static inline const QString kDiscussionFailed = QStringLiteral("Couldn't open its discussion");

    DocumentFollowButton(StateContainer& state, Document document, QWidget* parent = nullptr);
    ~DocumentFollowButton() override;

    bool isBusy() const { return _busy; }
    // What the room list says: the discussion room is in the inbox.
    bool storedFollowing() const;
    std::optional<QString> roomId() const;
    TaskFollowButton* button() const { return _button; }

    [[nodiscard]] QCoro::Task<void> toggle(bool wasFollowing, std::optional<QString> roomId);
    static QString failureText(std::exception_ptr error, bool wasFollowing);

private:
    void refresh();
    // Follows the seat of the discussion room shown now, so a following that settles later shows.
    void watchSeat();
    bool isOwner() const;
    void tell(const QString& text);

    StateContainer& _state;
    Document _document;
    bool _busy = false;
    std::optional<bool> _shown;
    TaskFollowButton* _button = nullptr;
    std::optional<QString> _watchedRoom;
    QMetaObject::Connection _seatWatch;
};

} // namespace tolvik
