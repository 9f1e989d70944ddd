#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QKeyEvent;
class QWidget;

namespace tolvik {

class KeyedList;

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

// What the painted rows of a list tell the selection: a row's whole plain text (empty: it has
// none to select), the text selected inside the row, and how to drop that selection.
struct TranscriptSelectionRows
{
    std::function<QString(const QString& key)> plainText;
    std::function<QString(QWidget* row)> selectedText;
    std::function<void(QWidget* row)> clearSelection;
    // Puts text on the clipboard; false when it refused.
    std::function<bool(const QString& text)> copy;
};

// Text selection over a list of painted rows: a drag that stays in a row leaves the row's own
// selection; one that crosses rows selects the rows it spans, drawn over them. Ctrl+C copies the
// selection in row order (blocks apart by a blank line). A mouse press gives the list the focus;
// Tab skips it. Page Up and Page Down page the list by the paging rules.
class TranscriptSelectionArea : public QObject
{
    Q_OBJECT

public:
    TranscriptSelectionArea(KeyedList* list, TranscriptSelectionRows rows);
    ~TranscriptSelectionArea() override;

    // The rows a drag across rows selected, in list order; empty within one row.
    QStringList selectedKeys() const;
    // What Ctrl+C copies now; empty with nothing selected.
    QString selectedText() const;
    // Puts the selection on the clipboard; false with nothing selected or a refusing clipboard.
    bool copySelection();
    void clearSelection();
    // Selects the rows from `from` to `to` (any order) as a drag across them would.
    void selectRows(const QString& from, const QString& to);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Overlay;

    void updateOverlay();

    QPointer<KeyedList> _list;
    TranscriptSelectionRows _rows;
    TranscriptPaging* _paging = nullptr;
    Overlay* _overlay = nullptr;
    QString _anchorKey;
    QString _fromKey;
    QString _toKey;
    bool _dragging = false;
};

} // namespace tolvik
