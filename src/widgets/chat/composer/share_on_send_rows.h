#pragma once

#include "models/chat/media/unreadable_links.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace tolvik {

class ShareOnSendController;

// "N people here can't open ..." rows above the composer, one per linked task
// or document some members cannot open, each with "Share it when I send"
// where the server allows sharing it. Follows its controller.
class ShareOnSendRows : public QWidget
{
public:
    explicit ShareOnSendRows(QWidget* parent = nullptr);

    void setController(ShareOnSendController* controller);
    // Hidden whatever the links while the message does not go to the room (e-mail, private).
    void setSuppressed(bool suppressed);
    // Shows these rows (the controller's, or a fixture's), switches per the choices.
    void showLinks(const QList<UnreadableLink>& links, const QMap<QString, bool>& choices);
    // The plain sentence of a row, as it reads.
    static QString rowSentence(const UnreadableLink& link);

private:
    void rebuild();

    QPointer<ShareOnSendController> _controller;
    bool _suppressed = false;
    bool _hasRows = false;
    QWidget* _card = nullptr;
    QVBoxLayout* _rows = nullptr;
};

} // namespace tolvik
