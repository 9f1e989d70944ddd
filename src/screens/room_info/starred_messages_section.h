#pragma once

#include "utils/json/json_fwd.h"
#include "widgets/room_info/room_info_rows_load.h"

#include <QHash>
#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace tolvik {

class KeyedList;
class StateContainer;

// The room's starred messages: a tap jumps to the message, "Unstar" unstars
// it. Follows the room's starred ids: a removed id drops its row at once, a
// new id the list lacks reloads it. A failed load keeps the rows shown and
// offers a retry.
class StarredMessages : public QWidget
{
    Q_OBJECT

public:
    StarredMessages(StateContainer& state, QString roomId, std::function<void(const QString& messageId)> onJump,
                    QWidget* parent = nullptr);
    ~StarredMessages() override;

    const QString& roomId() const { return _roomId; }
    // Another room: its list loads (when the section has been shown).
    void setRoomId(const QString& roomId);

    bool isLoading() const { return _load.isLoading(); }
    bool loadFailed() const { return _load.failed(); }
    // Absent until the first load ends.
    const std::optional<std::vector<Json>>& rows() const { return _rows; }

    // The rows: only those on screen are built.
    KeyedList* list() const { return _list; }
    // Rows built so far (tests: what a change rebuilds).
    int bindCount() const { return _binds; }

    void unstarMessage(const QString& messageId);
    void reload();

protected:
    void showEvent(QShowEvent* event) override;

private:
    class Rows;

    void follow();
    void followStars(const QStringList& previous, const QStringList& next);
    void render();
    QWidget* buildRow(const Json& row, QWidget* parent);

    StateContainer* _state;
    QString _roomId;
    std::function<void(const QString&)> _onJump;
    bool _started = false;
    RoomInfoRowsLoad _load;
    std::optional<std::vector<Json>> _rows;
    QStringList _starredIds;
    QMetaObject::Connection _following;
    QVBoxLayout* _column = nullptr;
    QWidget* _body = nullptr;
    KeyedList* _list = nullptr;
    // What the rows were built from, by message id.
    QHash<QString, Json> _shown;
    QHash<QString, qsizetype> _rowAt;
    QString _lastKey;
    int _binds = 0;
};

} // namespace tolvik
