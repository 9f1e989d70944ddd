#pragma once

#include "models/calls/transcript_view_texts.h"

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

// A meeting's live transcript rows, newest last. A reader at most 24 px above the end follows
// new rows; one who scrolled farther up stays where they are. Rows whose values did not change
// are not bound again.
class LiveTranscriptView : public QWidget
{
    Q_OBJECT

public:
    explicit LiveTranscriptView(QWidget* parent = nullptr);
    ~LiveTranscriptView() override;

    // Off: "Preparing the final transcript…" above the rows.
    void setLive(bool live);
    // The rows as they are now and the text "Copy" puts on the clipboard.
    void setRows(const QList<TranscriptRowValue>& rows, const QString& copyText);

    bool isLive() const { return _live; }
    // What "Copy" puts on the clipboard.
    const QString& copyText() const { return _copyText; }
    KeyedList* list() const { return _list; }
    TranscriptLineRow* rowAt(int index) const;

Q_SIGNALS:
    // A pill asked for the picker of its voice (`label`: what the picker asks about).
    void pickerRequested(const QString& renameKey, const QString& label, bool asSheet, QWidget* anchor);

private:
    friend class LiveTranscriptRows;

    bool _live = true;
    QList<TranscriptRowValue> _rows;
    QString _copyText;
    QLabel* _notice = nullptr;
    KeyedList* _list = nullptr;
};

} // namespace tolvik
