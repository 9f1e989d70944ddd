#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvik {

// Where a stretch of a dictated field's text came from.
enum class RunSource { typed, dictated, context };

// "typed", "dictated", "context".
QString runSourceName(RunSource source);

// One stretch of the field's text. Every change makes a new run with a new id, so an id names
// one exact text at one place.
struct DictationRun
{
    QString id;
    RunSource source = RunSource::typed;
    QString text;
    std::optional<QString> segment;
    std::optional<double> confidence;
    std::optional<QStringList> alternatives; // never an empty list
    std::optional<QString> corrected;        // the text before a correction made this run

    // A copy under another id and text; `corrected` only when given.
    DictationRun with(QString newId, QString newText, std::optional<QString> before = std::nullopt) const;
};

// The recogniser's confidence and other readings of one segment.
struct SegmentInfo
{
    std::optional<double> confidence;
    std::optional<QStringList> alternatives;
};

// Replace [start, end) of the text before the edit with `text`. Offsets count UTF-16 units.
struct TextEdit
{
    qsizetype start = 0;
    qsizetype end = 0;
    QString text;

    bool operator==(const TextEdit&) const = default;
    QString toString() const;
};

// The backend's corrected text for one run.
struct RunReplacement
{
    QString runId;
    QString text;

    bool operator==(const RunReplacement&) const = default;
};

// "r" and a number that never repeats within the process.
QString nextDictationRunId();

// The minimal edit turning `before` into `after`; where typing repeated a neighbouring character
// the caret (`cursor`, in `after`) says where it happened. None when they are equal.
std::optional<TextEdit> diffText(const QString& before, const QString& after, qsizetype cursor);
// Where `offset` lies after `edit`; an offset at a pure insertion point moves behind the insertion.
qsizetype mapOffset(qsizetype offset, const TextEdit& edit);

// The text of a field during one dictation, as runs marked typed, dictated or context. It does
// no input or output: each change answers the edits the caller applies to the field.
class DictationDraft
{
public:
    static DictationDraft start(const QString& text, qsizetype offset);

    QString text() const;
    qsizetype length() const;
    bool hasDictation() const;
    QList<DictationRun> snapshot() const { return _runs; }
    qsizetype cursor() const { return _cursor; }

    // The recogniser's text for a segment now; the edit to apply, or none when nothing changes.
    std::optional<TextEdit> setSegment(const QString& segment, const QString& text, const SegmentInfo& info = {});
    // The field shows `text` now (typing, deleting, pasting); `cursor` only guides the diff.
    void observe(const QString& text, qsizetype cursor);

    struct Applied
    {
        QStringList ids; // the runs the edits made
        QList<TextEdit> edits; // from the end of the text towards its start
    };
    // The replacements whose run and both neighbours are as they were in `sent`.
    Applied applyCorrections(const QList<RunReplacement>& replacements, const QList<DictationRun>& sent);
    // Puts back the text before the correction of each run still as the correction left it.
    QList<TextEdit> undo(const QStringList& runIds);

private:
    struct Takeover
    {
        QString next;
        QString prefix;
    };
    struct Change
    {
        QString id;
        QString text;
    };
    using RunRule = std::function<DictationRun(const DictationRun& old, const QString& text)>;

    std::optional<TextEdit> insertSegment(const QString& segment, const QString& text, const SegmentInfo& info);
    std::optional<TextEdit> takeOver(const QString& segment, const QString& text, const SegmentInfo& info);
    DictationRun dictated(const QString& segment, const QString& text, const SegmentInfo& info);
    void splice(qsizetype a, qsizetype b, const QList<DictationRun>& inserted);
    void mergeTyped();
    qsizetype startOf(qsizetype index) const;
    qsizetype indexOf(const QString& id) const;
    Applied replaceRuns(const QList<Change>& changes, const RunRule& rule);

    QList<DictationRun> _runs;
    qsizetype _cursor = 0;
    QHash<QString, QString> _written;
    QHash<QString, QString> _heard;
    QHash<QString, Takeover> _takeovers;
};

} // namespace tolvik
