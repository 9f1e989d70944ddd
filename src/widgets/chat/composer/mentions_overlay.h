#pragma once

#include "models/mentions/mention_picker_rows.h"

#include <QFrame>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QKeyEvent;

namespace tolvik {

class KeyedList;

// The mention picker: a card beside a text field listing who and what can be
// mentioned (people, agents, the own assistant, groups, everyone and here,
// people outside the room, tasks, documents). The host owns the text, the
// query and what is inserted; the card owns the rows, their order and the
// keyboard highlight, and tells the host by a signal when a row is chosen.
//
// A host: builds one when "@" is typed, calls setInputs on every change of
// the query or of what it offers, calls followField once, passes its field's
// key presses to handleMentionPickerKey, and deletes the card to close it.
class MentionsOverlay : public QFrame
{
    Q_OBJECT

public:
    static constexpr int kDesktopWidth = 340;
    static constexpr int kDesktopMaxHeight = 360;
    static constexpr int kPhoneMaxHeight = 260;
    static constexpr int kMinHeight = 64;
    static constexpr int kPhoneTopBar = 56;

    explicit MentionsOverlay(QWidget* parent = nullptr);
    ~MentionsOverlay() override;

    // Whether people outside the room may be offered (the host takes nonMemberChosen); off: none is.
    void setNonMembersOffered(bool offered);

    // Sets the rows: a row keeps its widget while it stays listed and is bound
    // again only when its looks changed; only the rows on screen have widgets.
    // The highlight stays (clamped), the list jumps to its top when the query changed.
    void setInputs(MentionPickerInputs inputs);
    const MentionPickerInputs& inputs() const { return _inputs; }

    // The rows as drawn, headings included, the highlighted one marked.
    const QList<MentionRow>& rows() const { return _rows; }
    bool hasRows() const { return !_rows.isEmpty(); }
    int highlightedIndex() const { return _highlighted; }
    int selectableCount() const { return _selectable; }

    // The widget of rows()[index] while it is on screen, else nullptr.
    QWidget* rowWidget(int index) const;
    KeyedList* list() const { return _list; }
    // Rows bound so far (tests: what a change rebinds).
    int bindCount() const { return _binds; }

    // Moves the highlight and brings its row into view.
    void moveSelection(int step);
    // Runs the highlighted row's choice; false when there is none.
    bool confirmSelection();
    // Runs a row's choice as a click would.
    void choose(const MentionRow& row);

    // Floats the card over `anchor`'s window: its bottom-left corner on the
    // anchor's top-left corner, 340 points wide, and keeps it there. Not
    // shown while there are no rows or less than 64 points above the anchor.
    void followField(QWidget* anchor);

Q_SIGNALS:
    // A row was chosen; the host may delete the card from here.
    void participantChosen(const ChatParticipant& person);
    void nonMemberChosen(const ChatParticipant& person);
    void entityChosen(const Entity& entity);
    void broadcastChosen(BroadcastMention broadcast);
    void groupChosen(const Team& group);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class Rows;

    void rebuild(bool toTop);
    void place();
    int maxHeight() const;

    bool _nonMembersOffered = false;
    MentionPickerInputs _inputs;
    QList<MentionRow> _rows;
    QHash<QString, int> _rowAt; // each row's key
    QStringList _rowKeys;       // one per row of _rows
    QString _shownQuery;
    bool _compact = false;
    int _highlighted = 0;
    int _selectable = 0;
    bool _built = false;
    int _binds = 0;
    KeyedList* _list = nullptr;
    QPointer<QWidget> _anchor;
    int _contentHeight = 0;
};

// The picker's keys, from the host field's key handler while the picker is
// shown: Enter (not Shift+Enter) and Tab confirm, arrows move, Escape runs
// `close`. Only key presses that are not repeats count; true: handled.
bool handleMentionPickerKey(QKeyEvent& key, MentionsOverlay* picker, const std::function<void()>& close);

} // namespace tolvik
