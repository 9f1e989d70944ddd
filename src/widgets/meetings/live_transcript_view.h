#pragma once

#include "models/meeting_capture/live_transcript_line.h"
#include "providers/calls/call_speakers.h"
#include "providers/meetings/transcript_view_rules.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QMetaType>
#include <QWidget>

#include <optional>

class QKeyEvent;
class QLabel;

namespace tolvik {

class KeyedList;
class SpeakerPill;

// One transcript line: the pill (or the plain label) and the time, the words below.
class TranscriptLineRow : public QWidget
{
    Q_OBJECT

public:
    explicit TranscriptLineRow(QWidget* parent = nullptr);

    // `pill`: the pill's key and what it shows; none: the label as plain text.
    void setLine(const QString& label, const std::optional<std::pair<QString, SpeakerShown>>& pill,
                 const QString& time, const QString& words, bool busy);
    SpeakerPill* pill() const { return _pill; }
    QString wordsText() const;
    QString labelText() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void pickerRequested(const QString& renameKey, bool asSheet);

private:
    SpeakerPill* _pill = nullptr;
    QLabel* _label = nullptr;
    QLabel* _time = nullptr;
    QLabel* _words = nullptr;
};

// Page Up and Page Down page a transcript list, from the list or anything inside it, unless a
// modifier is held, the key is a release, nothing is laid out, or the focus sits in a writable
// field or another vertical scroller (those keep their own paging).
class TranscriptPaging : public QObject
{
    Q_OBJECT

public:
    explicit TranscriptPaging(KeyedList* list);
    // Whether the key was taken to page the list.
    bool handleKey(const QKeyEvent& event, const QWidget* focus);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool focusKeepsPageKeys(const QWidget* focus) const;
    KeyedList* _list;
};

// A meeting's live transcript lines, newest last. A reader at most 24 px above the end follows
// new lines; one who scrolled farther up stays where they are. Pills show only while live and
// on lines with a voice.
class LiveTranscriptView : public QWidget
{
    Q_OBJECT

public:
    explicit LiveTranscriptView(QWidget* parent = nullptr);
    ~LiveTranscriptView() override;

    void setLive(bool live);
    // The lines and the live speakers' renames (by voice) as they are now.
    void setLines(const QList<LiveTranscriptLine>& lines, const QMap<QString, SpeakerRename>& renames,
                  const QString& viewerName);

    bool isLive() const { return _live; }
    // What "Copy" puts on the clipboard.
    QString copyText() const;
    KeyedList* list() const { return _list; }
    TranscriptLineRow* rowAt(int index) const;

Q_SIGNALS:
    void pickerRequested(const tolvik::SpeakerPickerArgs& args, bool asSheet);

private:
    friend class LiveTranscriptRows;
    std::optional<std::pair<QString, SpeakerShown>> pillOf(const LiveTranscriptLine& line) const;
    void rebindAll();

    bool _live = true;
    QList<LiveTranscriptLine> _lines;
    QMap<QString, SpeakerRename> _renames;
    QString _viewerName;
    QLabel* _notice = nullptr;
    KeyedList* _list = nullptr;
};

} // namespace tolvik

Q_DECLARE_METATYPE(tolvik::SpeakerPickerArgs)
