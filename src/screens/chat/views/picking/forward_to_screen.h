#pragma once

#include "models/chat/rooms/chat_room.h"
#include "screens/chat/views/picking/share_composer_bar.h"
#include "widgets/chat_media/chat_media_services.h"
#include "screens/forwarding/forward_picker.h"

#include <qcoro/qcorotask.h>

#include <QImage>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

namespace tolvik {

class AppIconButton;
class ChatImageLoad;
class KeyedList;
class StateContainer;
class TextController;
struct ChatMessage;

// Where the forward screen's thumbnail comes from. Pictures of the chat come
// over http(s) through the chat image cache; a local file is read only when it
// is the viewer's own upload waiting in the app's upload folder. Anything
// else (no scheme, a file elsewhere, another sender's path) shows the placeholder.
struct ForwardThumbnailSource
{
    enum class Kind { none, network, localFile };
    Kind kind = Kind::none;
    QString url;       // network: the address as the message has it
    QString path;      // localFile: the file
    QString messageId; // network: signed for this message
    bool ownMessage = false;
};
// The first image or video among `messages` with a file address, else none.
std::optional<ChatMessage> forwardThumbnailMessage(const QList<ChatMessage>& messages);
ForwardThumbnailSource forwardThumbnailSource(const ChatMessage& message, const std::optional<QString>& viewerId,
                                              const QString& uploadFolder);

// The 40-point thumbnail in front of the note field: cover-cropped, corners of 6.
class ForwardThumbnail : public QWidget
{
public:
    ForwardThumbnail(ForwardThumbnailSource source, const ChatMediaServices& media, QWidget* parent = nullptr);

    const ForwardThumbnailSource& source() const { return _source; }
    bool hasImage() const { return !_image.isNull(); }
    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ForwardThumbnailSource _source;
    QImage _image;
    ChatImageLoad* _load = nullptr;
};

// The page that picks rooms and threads to forward messages to, with an
// optional note. Closes with the picks (rooms first, then threads) or none;
// `finished` fires once.
class ForwardToScreen : public QWidget
{
    Q_OBJECT

public:
    struct Entry
    {
        bool thread = false;
        ChatRoom room;
        QString name;                     // rooms only
        std::optional<QString> avatarUrl; // rooms only
        QList<ChatRoom> offeredThreads;   // rooms only
        bool showThreads = false;         // rooms only
    };

    ForwardToScreen(StateContainer& state, QList<ChatRoom> rooms, std::optional<QString> currentRoomId,
                    QList<ChatMessage> messages, QWidget* parent = nullptr);
    ~ForwardToScreen() override;

    // Opens the page over the window of `context`; the picks, or none after "Back".
    [[nodiscard]] static QCoro::Task<std::optional<ForwardResult>> show(QWidget* context, StateContainer& state,
                                                                        QList<ChatRoom> rooms,
                                                                        std::optional<QString> currentRoomId,
                                                                        QList<ChatMessage> messages);

    const QList<Entry>& entries() const { return _entries; }
    // The ids of the entries in list order.
    QStringList entryIds() const;
    const QSet<QString>& selectedIds() const { return _selected; }
    QString title() const;
    QString emptyText() const;
    bool searching() const { return _searching; }

    void toggleSelected(const QString& id);
    void toggleThreads(const QString& roomId);
    void setSearching(bool on);
    void setSearchText(const QString& text);
    void setNote(const QString& text);
    // Replaces the thumbnail in front of the note (taken over).
    void setThumbnail(QWidget* thumbnail);
    // Closes with the picks; nothing while none is picked.
    void submit();
    void goBack();

    QLineEdit* searchField() const { return _search; }
    AppIconButton* backButton() const { return _back; }
    AppIconButton* searchToggle() const { return _toggle; }
    KeyedList* list() const { return _list; }
    ShareComposerBar* composer() const { return _composer; }
    QLabel* emptyLabel() const { return _empty; }

Q_SIGNALS:
    void finished(std::optional<tolvik::ForwardResult> result);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    class Rows;
    friend class Rows;
    void rebuild();
    void refreshChrome();
    QWidget* rowFor(const QString& key, QWidget* parent);
    QWidget* threadToggleFor(const Entry& entry);
    ShareComposerBar::Inputs composerInputs(QWidget* thumbnail);
    void close(std::optional<ForwardResult> result);

    StateContainer& _state;
    QList<ChatRoom> _rooms;
    std::optional<QString> _currentRoomId;
    QList<ChatMessage> _messages;
    QSet<QString> _selected;
    QSet<QString> _toggled;
    QSet<QString> _askedUsers;
    bool _searching = false;
    bool _closed = false;
    QList<Entry> _entries;
    TextController* _note;
    AppIconButton* _back;
    AppIconButton* _toggle;
    QLabel* _title;
    QLineEdit* _search;
    KeyedList* _list;
    QLabel* _empty;
    ShareComposerBar* _composer = nullptr;
};

// Makes the window's forward screen the one pickAndForward opens.
void installForwardToScreen(StateContainer& state);

} // namespace tolvik
