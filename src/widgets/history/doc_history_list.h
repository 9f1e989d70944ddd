#pragma once

#include "models/linked_work/history_entry.h"
#include "utils/time/instant.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace tolvik {

enum class HistoryRowIcon { restore, fileReplaced, mergeIn, mergeOut, edit };

// What one row of an entity's timeline shows.
HistoryRowIcon historyRowIcon(const HistoryEntry& entry);
// The summary, else "Replaced the file", else "Version N", else the change type.
QString historyRowLabel(const HistoryEntry& entry);
// Whether a tap previews the entry: a version with a body that is not a file change.
bool historyRowPreviewable(const HistoryEntry& entry);

// The restore control at a row's end: none (not a numbered version), offered, held while another
// version is restored, or the spinner of the one being restored.
enum class HistoryRestoreControl { none, offered, held, restoring };

struct DocHistoryListInputs
{
    QList<HistoryEntry> entries;
    bool loading = true;
    bool failed = false;
    std::optional<QString> restoringId;
    bool offersPreview = false; // the host has somewhere to show a version
    Instant now;
};

// The timeline of one entity as rows, newest first as the server sent them: a spinner while the
// first load runs, "Couldn't load the history" with "Retry", "No version history yet", or the
// rows with "Restore" on each version. It only tells what the user chose.
class DocHistoryList : public QWidget
{
    Q_OBJECT

public:
    explicit DocHistoryList(QWidget* parent = nullptr);

    void setInputs(DocHistoryListInputs inputs);
    const DocHistoryListInputs& inputs() const { return _inputs; }

    // The centred text shown instead of rows; empty when rows or the spinner are shown.
    QString stateText() const;
    bool spinnerShown() const;
    QList<QWidget*> rows() const { return _rows; }
    // The lines a row shows, top to bottom (its label, a file's name, its time).
    QStringList rowTexts(int index) const;
    HistoryRestoreControl restoreControl(int index) const;
    // Where a row paints its "Restore", in the row's coordinates; empty without one.
    QRect restoreRect(int index) const;

Q_SIGNALS:
    void retryRequested();
    void restoreRequested(const tolvik::HistoryEntry& entry);
    void previewRequested(const tolvik::HistoryEntry& entry);

private:
    void rebuild();
    void showBody(QWidget* body);

    DocHistoryListInputs _inputs;
    QVBoxLayout* _column = nullptr;
    QWidget* _body = nullptr;
    // Kept across rebuilds: only the rows inside it are made again.
    QScrollArea* _scroll = nullptr;
    QString _stateText;
    bool _spinner = false;
    QList<QWidget*> _rows;
};

} // namespace tolvik
