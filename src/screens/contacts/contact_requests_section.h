#pragma once

#include "models/contacts/contact_request.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace tolvik {

class AppIconButton;
class SectionLabel;
class StateContainer;

// One incoming request: avatar, name, message (or "Wants to connect") with
// its age, and decline and accept buttons.
class ContactRequestRow : public QWidget
{
    Q_OBJECT

public:
    ContactRequestRow(const ContactRequest& request, QWidget* parent = nullptr);

    void setRequest(const ContactRequest& request);
    // `answering`: this row is being answered; `busy`: any row is.
    void setFlags(bool answering, bool busy);
    const ContactRequest& request() const { return _request; }
    QString senderName() const;
    QString subline() const;
    AppIconButton* declineButton() const { return _decline; }
    AppIconButton* acceptButton() const { return _accept; }

Q_SIGNALS:
    void answerRequested(bool accept);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();
    void elideSubline();

    ContactRequest _request;
    QWidget* _avatarSlot;
    QWidget* _nameSlot;
    class ThemedLabel* _message;
    AppIconButton* _decline;
    AppIconButton* _accept;
};

// The signed-in user's incoming contact requests under "Requests (N)"; takes
// no space while there are none. An accepted request opens its direct room.
class ContactRequestsSection : public QWidget
{
public:
    using OpenRoom = std::function<void(const QString& roomId)>;

    // `openRoom`: none = the window's room opener (openRoomFrom).
    explicit ContactRequestsSection(StateContainer& state, OpenRoom openRoom = nullptr, QWidget* parent = nullptr);

    QString captionText() const;
    QList<ContactRequestRow*> rows() const;

private:
    void render();
    void answer(const QString& requestId, bool accept);
    void openRoom(const QString& roomId);

    StateContainer& _state;
    OpenRoom _openRoom;
    SectionLabel* _caption;
    QVBoxLayout* _rowsColumn;
    QHash<QString, QPointer<ContactRequestRow>> _rows;
};

} // namespace tolvik
