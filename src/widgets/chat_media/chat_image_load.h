#pragma once

#include "widgets/chat_media/chat_media_services.h"

#include <qcoro/qcorotask.h>

#include <QImage>
#include <QObject>
#include <QString>

namespace tolvik {

// Where one chat picture comes from and who sent it.
struct ChatImageSource
{
    QString url;
    QString messageId;
    // Only the viewer's own messages may name a file of this device.
    bool ownMessage = false;
    // The server holds the message (not pending).
    bool confirmed = true;
    // A picture a linked web page names: any web address, fetched through
    // the chat image cache from public hosts only.
    bool outsidePicture = false;
};

// The one loader of chat pictures: the sender's own local file, a copy saved
// earlier, else the signed address through the chat image cache under the
// stable key of the unsigned one. Another sender's local path or a web
// address outside the chat storage is never read: it fails. A web picture
// needs the account's media manager and image cache (and its signer for a
// message's picture); without them it fails.
class ChatImageLoad : public QObject
{
    Q_OBJECT

public:
    enum class State { loading, loaded, failed };

    ChatImageLoad(ChatImageSource source, const ChatMediaServices& services, QObject* parent = nullptr);

    State state() const { return _state; }
    const QImage& image() const { return _image; }
    const ChatImageSource& source() const { return _source; }

    // Whether this source may be read from disk as a local file.
    static bool readsLocalFile(const ChatImageSource& source);
    // "file://..." as a path; anything else unchanged.
    static QString localPathOf(const QString& url);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> load();
    void finish(QImage image);

    ChatImageSource _source;
    ChatMediaServices _services;
    State _state = State::loading;
    QImage _image;
};

} // namespace tolvik
