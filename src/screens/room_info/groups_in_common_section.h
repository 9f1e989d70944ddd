#pragma once

#include "utils/json/json_fwd.h"
#include "widgets/room_info/room_info_rows_load.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QVBoxLayout;

namespace tolvik {

class StateContainer;

// The group rooms the signed-in user shares with another person; a tap opens
// the room (not the room whose panel shows the list). A failed load keeps
// the rows shown and offers a retry.
class GroupsInCommon : public QWidget
{
    Q_OBJECT

public:
    GroupsInCommon(StateContainer& state, QString otherUserId, QString currentRoomId,
                   std::function<void(const QString& roomId)> onOpenRoom, QWidget* parent = nullptr);
    ~GroupsInCommon() override;

    bool isLoading() const { return _load.isLoading(); }
    bool loadFailed() const { return _load.failed(); }
    const std::vector<Json>& rows() const { return _rows; }

    void reload();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    QWidget* buildRow(const Json& row, QWidget* parent);

    StateContainer* _state;
    QString _otherUserId;
    QString _currentRoomId;
    std::function<void(const QString&)> _onOpenRoom;
    bool _started = false;
    RoomInfoRowsLoad _load;
    std::vector<Json> _rows;
    QVBoxLayout* _column = nullptr;
    QWidget* _body = nullptr;
};

} // namespace tolvik
