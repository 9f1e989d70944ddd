#pragma once

#include "models/computers/terminal_answers.h"
#include "models/computers/terminal_pane_source.h"
#include "models/computers/unified_diff.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QStackedWidget;
class QHBoxLayout;

namespace tolvik {

class AppEmptyState;
class KeyedList;
class TerminalElidedText;
class TerminalPane;

// "3 files" and the added and removed counts of a diff's files ("+12 ", "−4").
struct TerminalChangesSummary
{
    QString files;
    QString added;
    QString removed;
};
TerminalChangesSummary terminalChangesSummary(const QList<DiffFile>& files);
// "old → new" for a renamed file, else its path.
QString terminalChangedFileTitle(const DiffFile& file);

// The "changes" pane: the files a session changed in its git folder, each unfolding into its
// hunks with old and new line numbers. Reads again when made, for another revision of the
// session's workspace or another execution, and on refresh; the newest read alone is applied and
// a failure keeps the last diff beside the error.
class TerminalChanges : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char* kReadFailed = "Couldn't read the changes.";

    TerminalChanges(QString executionId, QString revision, TerminalPaneSource source, QWidget* parent = nullptr);

    void setRevision(const QString& revision);
    void setExecutionId(const QString& executionId);
    void reload();

    const std::optional<TerminalDiff>& diff() const { return _diff; }
    const QList<DiffFile>& files() const { return _files; }
    const std::optional<QString>& error() const { return _error; }
    bool loading() const { return _loading; }
    int readsStarted() const { return _readsStarted; }
    bool fileOpen(qsizetype index) const;
    void toggleFile(qsizetype index);
    // The list's rows: one per file, then "cut" when the diff was truncated.
    QStringList rowKeys() const;
    QString summaryText() const;
    TerminalPane* pane() const { return _pane; }
    AppEmptyState* emptyState() const { return _empty; }
    QLabel* sharedNote() const { return _shared; }

private:
    [[nodiscard]] QCoro::Task<void> runLoad(quint64 generation);
    void refresh(bool diffChanged = false);

    QString _executionId;
    QString _revision;
    TerminalPaneSource _source;
    std::optional<TerminalDiff> _diff;
    QList<DiffFile> _files;
    QHash<qsizetype, bool> _open;
    std::optional<QString> _error;
    bool _loading = false;
    quint64 _generation = 0;
    int _readsStarted = 0;

    TerminalPane* _pane = nullptr;
    QLabel* _summaryFiles = nullptr;
    QLabel* _summaryAdded = nullptr;
    QLabel* _summaryRemoved = nullptr;
    QLabel* _errorLabel = nullptr;
    QLabel* _shared = nullptr;
    QStackedWidget* _pages = nullptr;
    AppEmptyState* _empty = nullptr;
    KeyedList* _list = nullptr;
};

} // namespace tolvik
