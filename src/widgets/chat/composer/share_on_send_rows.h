#pragma once

#include "models/chat/media/unreadable_links.h"

#include <QWidget>

class QVBoxLayout;

namespace tolvik {

// "N people here can't open ..." rows above the composer, one per linked task
// or document some members cannot open, each with "Share it when I send"
// where the server allows sharing it. A flipped switch is told by sharingChanged.
class ShareOnSendRows : public QWidget
{
    Q_OBJECT

public:
    explicit ShareOnSendRows(QWidget* parent = nullptr);

    // Hidden whatever the links while the message does not go to the room (e-mail, private).
    void setSuppressed(bool suppressed);
    // Shows these rows, switches per the choices (by link key).
    void showLinks(const QList<UnreadableLink>& links, const QMap<QString, bool>& choices);
    // The plain sentence of a row, as it reads.
    static QString rowSentence(const UnreadableLink& link);

Q_SIGNALS:
    void sharingChanged(const QString& linkKey, bool share);

private:
    bool _suppressed = false;
    bool _hasRows = false;
    QWidget* _card = nullptr;
    QVBoxLayout* _rows = nullptr;
};

} // namespace tolvik
