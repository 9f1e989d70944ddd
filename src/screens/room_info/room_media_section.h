#pragma once

#include "models/chat/media/room_media_rows.h"
#include "widgets/chat_media/chat_media_services.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace tolvik {

class KeyedList;
class StateContainer;

// "Media", "Links" and "Docs" of a room: a grid of pictures and videos that
// opens the full-screen viewer, the web addresses of text messages, and the
// other files. Shows the room's loaded messages at once when they hold any,
// then the backend's lists; a failed read keeps what is shown and offers a retry.
class RoomMediaSection : public QWidget
{
    Q_OBJECT

public:
    enum class SubTab
    {
        media,
        links,
        docs,
    };

    RoomMediaSection(StateContainer& state, QString roomId, QWidget* parent = nullptr);
    ~RoomMediaSection() override;

    const QString& roomId() const { return _roomId; }
    SubTab subTab() const { return _tab; }
    void setSubTab(SubTab tab);
    bool isLoading() const { return _loading; }
    bool loadFailed() const { return _failed; }
    const RoomMediaLists& lists() const { return _lists; }

    // Opens the viewer at the grid's tile `position`; false when nothing opened.
    bool openFullscreen(int position);
    // The tab's rows: only those on screen are built.
    KeyedList* list() const { return _list; }
    // Rows built so far (tests: what a change rebuilds).
    int bindCount() const { return _binds; }

    // Where the viewer's index goes; none: the full-screen viewer over the window.
    std::function<void(const ChatMediaIndex&)> onOpenViewer;
    // The account's media services the full-screen viewer loads through; none: local files only.
    void setMediaServices(const ChatMediaServices& media) { _media = media; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    ChatMediaServices _media;
    void start();
    void load();
    void render();
    class Rows;

    // Line `line` of the grid: three square tiles.
    QWidget* buildMediaGridLine(int line, QWidget* parent);
    QWidget* buildLinkRow(const Json& row, QWidget* parent);
    QWidget* buildDocRow(const Json& row, QWidget* parent);

    StateContainer* _state;
    QString _roomId;
    SubTab _tab = SubTab::media;
    bool _started = false;
    bool _loading = true;
    bool _failed = false;
    RoomMediaLists _lists;
    QVBoxLayout* _column = nullptr;
    QWidget* _body = nullptr;
    KeyedList* _list = nullptr;
    // What each row was built from (a grid line: its tiles' rows).
    QHash<QString, Json> _shownRows;
    QHash<QString, qsizetype> _keyAt;
    QString _lastKey;
    int _binds = 0;
};

} // namespace tolvik
