#pragma once

#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tolvik {

class AppSearchField;
class MessageSnippetRow;
struct ChatMessage;

// The search bar a room opens above its transcript: asks the backend for the
// room's messages holding the typed text (300 ms after the last change, at
// most 50), lists them, and jumps to the one picked, then closes. Failures
// read as no messages. Its object name is "room_search_" and the room id.
class RoomMessageSearch : public QWidget
{
public:
    using SearchMessages = std::function<QCoro::Task<QList<ChatMessage>>(QString roomId, QString query, int limit)>;
    static constexpr qint64 kDebounceMs = 300;
    static constexpr int kLimit = 50;
    static constexpr int kListMaxHeight = 192;

    // `search` asks the account's chat for the room's matches (none: nothing is found). onClose
    // may delete the bar, but not before it returns (deleteLater).
    RoomMessageSearch(QString roomId, std::function<void(const QString& messageId)> onJump,
                      std::function<void()> onClose, SearchMessages search, QWidget* parent = nullptr);
    ~RoomMessageSearch() override;

    AppSearchField* field() const { return _field; }
    QString query() const { return _query; }
    bool isLoading() const { return _loading; }
    const QList<ChatMessage>& results() const { return _results; }
    QList<MessageSnippetRow*> rows() const { return _rows; }
    // The "No messages found" line is on show.
    bool showsNoMessages() const;
    // Fixture screens: a query and its messages without waiting or asking.
    void showForPreview(const QString& query, QList<ChatMessage> results);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void onChanged(const QString& text);
    void ask(int number, QString query);
    void render();
    void jumpTo(const QString& messageId);

    QString _roomId;
    std::function<void(const QString&)> _onJump;
    std::function<void()> _onClose;
    SearchMessages _search;
    AppSearchField* _field;
    QWidget* _spinner;
    QWidget* _listBlock;
    QScrollArea* _scroll;
    QVBoxLayout* _listColumn;
    QWidget* _emptyBlock;
    QList<MessageSnippetRow*> _rows;
    QString _query;
    QList<ChatMessage> _results;
    bool _loading = false;
    TimerHandle _debounce;
    int _requestNumber = 0;
};

} // namespace tolvik
