#pragma once


#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

namespace tolvik {

class AppButton;
class ChatRoomPickerList;
class StateContainer;
struct ChatRoom;

// A titled chat list to pick one room from, with "Cancel". Documents and
// content sharing open it.
class ChatPickerDialog : public QWidget
{
    Q_OBJECT

public:
    ChatPickerDialog(StateContainer& state, QList<ChatRoom> rooms, QString title, QWidget* parent = nullptr);

    // Shows it as a modal dialog over the window of `context`; the tapped
    // room, or none after "Cancel" or a dismissal.
    [[nodiscard]] static QCoro::Task<std::optional<ChatRoom>> show(QWidget* context, StateContainer& state,
                                                                   QList<ChatRoom> rooms, QString title);

    QString title() const { return _title; }
    ChatRoomPickerList* list() const { return _list; }
    AppButton* cancelButton() const { return _cancel; }

Q_SIGNALS:
    void picked(const tolvik::ChatRoom& room);
    void cancelled();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _title;
    ChatRoomPickerList* _list;
    AppButton* _cancel;
};

} // namespace tolvik
