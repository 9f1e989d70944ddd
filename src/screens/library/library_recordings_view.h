#pragma once

#include "models/library/library_tree_data.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QStackedLayout;

namespace tolvik {

class AppButton;
class AppEmptyState;
class AppSpinner;
class Clock;
class KeyedList;
class StateContainer;

// What a recorded page is: a screen recording for the kind "recording", a voice note otherwise.
enum class RecordingKind { voiceNote, recording };

RecordingKind recordingKindOf(const LibraryDocNode& page);
// "Voice note", "Recording".
QString recordingKindLabel(RecordingKind kind);
// "RecordingKind.voiceNote", "RecordingKind.recording".
QString recordingKindName(RecordingKind kind);

// The voice notes and screen recordings the user sent: the pages of the library tree's
// recordings level, its first page asked for once the view is up and further pages on
// "Show more"; a row opens its page in the documents panes.
class LibraryRecordingsView : public QWidget
{
    Q_OBJECT

public:
    // `clock` dates the rows (none: the window's process clock; without one no row shows a time).
    explicit LibraryRecordingsView(StateContainer& state, const Clock* clock = nullptr, QWidget* parent = nullptr);
    ~LibraryRecordingsView() override;

    KeyedList* list() const { return _list; }
    // The listed pages' ids, in the level's order.
    const QStringList& rowIds() const { return _ids; }
    bool showsSpinner() const;
    // The empty or failed text while it shows, else empty.
    QString shownEmptyText() const;
    // Shown while the level has a further page.
    AppButton* showMoreButton() const { return _more; }

private:
    class Rows;
    void load(bool more);
    void render();

    QPointer<StateContainer> _state;
    const Clock* _clock = nullptr;
    QStackedLayout* _stack = nullptr;
    QWidget* _spinnerPage = nullptr;
    AppSpinner* _spinner = nullptr;
    AppEmptyState* _empty = nullptr;
    AppEmptyState* _failed = nullptr;
    AppEmptyState* _offline = nullptr;
    QWidget* _rowsPage = nullptr;
    KeyedList* _list = nullptr;
    AppButton* _more = nullptr;
    QStringList _ids;
    QHash<QString, LibraryNodeRef> _pages;
    // The level last drawn: other changes of the tree draw nothing.
    std::optional<TreeLevel> _drawn;
    bool _drewOnce = false;
};

} // namespace tolvik
