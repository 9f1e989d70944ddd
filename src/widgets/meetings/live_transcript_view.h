#pragma once

#include "models/calls/transcript_view_texts.h"
#include "widgets/common/transcript_selection_area.h"
#include "widgets/common/keyed_list.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QMetaType>
#include <QWidget>

#include <optional>

class QKeyEvent;
class QLabel;

namespace tolvik {

class SpeakerPill;

// One transcript line: the pill (or the plain label) and the time, the words below.
class TranscriptLineRow : public QWidget
{
    Q_OBJECT

public:
    explicit TranscriptLineRow(QWidget* parent = nullptr);

    // Without a pill the label shows as plain text.
    void setRow(const TranscriptRowValue& row);
    SpeakerPill* pill() const { return _pill; }
    QString wordsText() const;
    QString labelText() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    // `anchor`: the pill the menu opens below.
    void pickerRequested(const QString& renameKey, bool asSheet, QWidget* anchor);

private:
    QString _pillLabel;
    SpeakerPill* _pill = nullptr;
    QLabel* _label = nullptr;
    QLabel* _time = nullptr;
    QLabel* _words = nullptr;
};

// Transcript rows bound from values, newest last. A reader at most 24 px above the end follows
// new rows (when asked to); one who scrolled farther up stays where they are. Rows whose values
// did not change are not bound again.
class TranscriptRowList : public KeyedList
{
    Q_OBJECT

public:
    explicit TranscriptRowList(QWidget* parent = nullptr);
    ~TranscriptRowList() override;

    void setRows(const QList<TranscriptRowValue>& rows, bool followEnd);
    const QList<TranscriptRowValue>& rows() const { return _rows; }
    TranscriptLineRow* rowAt(int index) const;

Q_SIGNALS:
    // A pill asked for the picker of its key (`label`: what the picker asks about).
    void pickerRequested(const QString& renameKey, const QString& label, bool asSheet, QWidget* anchor);

private:
    friend class TranscriptRowBinder;
    QList<TranscriptRowValue> _rows;
};

// What the last read of a live transcript came to.
struct LiveTranscriptStatus
{
    bool loaded = false;
    bool failed = false;
    bool unreadable = false;

    bool operator==(const LiveTranscriptStatus&) const = default;
};

class AppEmptyState;
class CopyButton;
class SpeakerRenameFailures;

// A meeting's live transcript: "Transcript" with "Live" while recorded and "Copy", the notices
// (the final transcript being prepared, a refresh that failed), the renames that failed, then
// the rows, or the state of a transcript without any.
class LiveTranscriptView : public QWidget
{
    Q_OBJECT

public:
    explicit LiveTranscriptView(QWidget* parent = nullptr);
    ~LiveTranscriptView() override;

    // Off: "Preparing the final transcript…" above the rows, and neither pills nor failures.
    void setLive(bool live);
    // The rows as they are now and the text "Copy" puts on the clipboard.
    void setRows(const QList<TranscriptRowValue>& rows, const QString& copyText);
    void setStatus(const LiveTranscriptStatus& status);
    void setFailures(const QList<SpeakerRenameFailure>& failures);

    bool isLive() const { return _live; }
    // What "Copy" puts on the clipboard.
    const QString& copyText() const { return _copyText; }
    TranscriptRowList* list() const { return _list; }
    TranscriptLineRow* rowAt(int index) const;
    CopyButton* copyButton() const { return _copy; }
    SpeakerRenameFailures* failures() const { return _failures; }
    // The empty state shown instead of rows, if any.
    AppEmptyState* emptyState() const { return _empty; }
    bool showsSpinner() const;
    bool showsRefreshFailure() const;

Q_SIGNALS:
    // A pill asked for the picker of its voice (`label`: what the picker asks about).
    void pickerRequested(const QString& renameKey, const QString& label, bool asSheet, QWidget* anchor);
    // "Retry" or "Try again": read the transcript again.
    void refreshRequested();
    void mergeRequested(const QString& key);

private:
    void refreshBody();

    bool _live = true;
    LiveTranscriptStatus _status;
    QString _copyText;
    QWidget* _liveTag = nullptr;
    CopyButton* _copy = nullptr;
    QLabel* _notice = nullptr;
    QWidget* _refreshFailed = nullptr;
    SpeakerRenameFailures* _failures = nullptr;
    TranscriptRowList* _list = nullptr;
    QWidget* _spinner = nullptr;
    AppEmptyState* _empty = nullptr;
    QWidget* _bodyHolder = nullptr;
};

} // namespace tolvik
