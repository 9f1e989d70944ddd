#pragma once

#include "utils/async/next_turn_call.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

class AnchoredMenu;
class StateContainer;
struct ChatMessage;

struct PinnedMessageBarInputs
{
    QString roomId;
    // The room's pinned document, else the document the room belongs to.
    std::optional<QString> documentId;
    // The room's name: the document's title when the documents list has none.
    QString documentName;
    std::function<void(const QString& messageId)> onJumpToMessage;
    // The in-app link handler ("document:<id>").
    std::function<void(const QString& link)> onOpenLink;
    // "Message unpinned" / "Unpin failed"; none: the window's snack bar.
    std::function<void(const QString& text, int ms)> notice;
};

// The strip under the room header: one item at a time of the room's document
// (unless it is the document open in front) and its three most recently
// pinned messages. A tap jumps to the message or opens the document; the pill
// steps through the items; the menu unpins or jumps. It takes no space when
// there is nothing to show.
class PinnedMessageBar : public QWidget
{
public:
    static constexpr int kHeight = 56;
    static constexpr int kUnpinNoticeMs = 2000;

    explicit PinnedMessageBar(StateContainer& state, QWidget* parent = nullptr);
    ~PinnedMessageBar() override;

    void setInputs(PinnedMessageBarInputs inputs);
    const PinnedMessageBarInputs& inputs() const { return _in; }

    // The shown document: the input's, unless the documents feature is in
    // front with that very document active.
    std::optional<QString> shownDocumentId() const;
    QList<ChatMessage> pinnedMessages() const;
    int total() const;
    // The stored index (clamped after the frame when items go away).
    int index() const { return _index; }
    int shownIndex() const;
    // The shown item: the document (a message of none) or a pinned message.
    bool showsDocument() const;
    std::optional<ChatMessage> shownMessage() const;

    QString labelText() const;
    QString previewText() const;
    // "+N" for more than one item, else empty.
    QString pillText() const;
    // The entries the menu offers for the shown item.
    QStringList menuEntries() const;

    // The pill's step, the bar's tap and the menu's entries.
    void cycleToNext();
    void activate();
    void runMenuEntry(const QString& entry);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void watchRoom();
    void refresh();
    void placeControls();
    void askForPinner();
    void notify(const QString& text, int ms);
    QString documentTitle() const;

    StateContainer& _state;
    PinnedMessageBarInputs _in;
    QString _watchedRoom;
    QMetaObject::Connection _pinsWatch;
    // The room's pins as of the last refresh (the transcript is read once per change).
    QList<ChatMessage> _pins;
    int _index = 0;
    NextTurnCall _clampLater{this, [this] {
        if (isVisible())
            _index = shownIndex();
    }};
    QWidget* _pill = nullptr;
    AnchoredMenu* _menu = nullptr;
    QStringList _askedPinners;
};

} // namespace tolvik
