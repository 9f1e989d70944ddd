#include "core/dictation/dictation_draft.h"

#include <QChar>

#include <algorithm>
#include <atomic>

namespace tolvik {

namespace {

constexpr QChar kObjectReplacement(0xFFFC);

// Run ids are counted for the whole process, so no two drafts ever share one.
std::atomic<quint64> gDictationRunCounter{0};

// A line break or an embedded object: a correction across one would change the field's structure.
bool draftHasStructure(const QString& text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == kObjectReplacement)
            return true;
    }
    return false;
}

QString draftLeadingSpace(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return text.left(i);
}

QString draftTrailingSpace(const QString& text)
{
    qsizetype i = text.size();
    while (i > 0 && text.at(i - 1).isSpace())
        --i;
    return text.mid(i);
}

DictationRun draftTypedRun(const QString& text)
{
    DictationRun run;
    run.id = nextDictationRunId();
    run.source = RunSource::typed;
    run.text = text;
    return run;
}

// The ids either side of a position: a changed neighbour has a new id.
QString draftNeighbours(const QList<DictationRun>& runs, qsizetype index)
{
    const QString before = index > 0 ? runs.at(index - 1).id : QString();
    const QString after = index + 1 < runs.size() ? runs.at(index + 1).id : QString();
    return before + QLatin1Char('|') + after;
}

qsizetype draftIndexIn(const QList<DictationRun>& runs, const QString& id)
{
    for (qsizetype i = 0; i < runs.size(); ++i) {
        if (runs.at(i).id == id)
            return i;
    }
    return -1;
}

} // namespace

QString runSourceName(RunSource source)
{
    switch (source) {
    case RunSource::typed:
        return QStringLiteral("typed");
    case RunSource::dictated:
        return QStringLiteral("dictated");
    case RunSource::context:
        return QStringLiteral("context");
    }
    return QStringLiteral("typed");
}

DictationRun DictationRun::with(QString newId, QString newText, std::optional<QString> before) const
{
    DictationRun copy = *this;
    copy.id = std::move(newId);
    copy.text = std::move(newText);
    copy.corrected = std::move(before);
    return copy;
}

QString TextEdit::toString() const
{
    return QStringLiteral("TextEdit(%1, %2, \"%3\")").arg(start).arg(end).arg(text);
}

QString nextDictationRunId()
{
    return QStringLiteral("r%1").arg(++gDictationRunCounter);
}

std::optional<TextEdit> diffText(const QString& before, const QString& after, qsizetype cursor)
{
    if (before == after)
        return std::nullopt;
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype p = 0;
    while (p < shorter && before.at(p) == after.at(p))
        ++p;
    const qsizetype grown = std::max<qsizetype>(0, after.size() - before.size());
    const qsizetype hint = cursor - grown;
    if (hint < p)
        p = hint < 1 ? 0 : hint;
    const qsizetype limit = shorter - p;
    qsizetype q = 0;
    while (q < limit && before.at(before.size() - 1 - q) == after.at(after.size() - 1 - q))
        ++q;
    return TextEdit{p, before.size() - q, after.mid(p, after.size() - q - p)};
}

qsizetype mapOffset(qsizetype offset, const TextEdit& edit)
{
    const qsizetype delta = edit.text.size() - (edit.end - edit.start);
    if (offset >= edit.end)
        return offset + delta;
    if (offset > edit.start)
        return edit.start + edit.text.size();
    return offset;
}

DictationDraft DictationDraft::start(const QString& text, qsizetype offset)
{
    DictationDraft draft;
    const qsizetype at = std::clamp<qsizetype>(offset, 0, text.size());
    DictationRun context;
    context.source = RunSource::context;
    if (at > 0) {
        context.id = nextDictationRunId();
        context.text = text.left(at);
        draft._runs.append(context);
    }
    if (at < text.size()) {
        context.id = nextDictationRunId();
        context.text = text.mid(at);
        draft._runs.append(context);
    }
    draft._cursor = at;
    return draft;
}

QString DictationDraft::text() const
{
    QString out;
    out.reserve(length());
    for (const DictationRun& run : _runs)
        out += run.text;
    return out;
}

qsizetype DictationDraft::length() const
{
    qsizetype total = 0;
    for (const DictationRun& run : _runs)
        total += run.text.size();
    return total;
}

bool DictationDraft::hasDictation() const
{
    return std::any_of(_runs.cbegin(), _runs.cend(), [](const DictationRun& run) {
        return run.source == RunSource::dictated && !run.text.trimmed().isEmpty();
    });
}

qsizetype DictationDraft::startOf(qsizetype index) const
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < index; ++i)
        start += _runs.at(i).text.size();
    return start;
}

qsizetype DictationDraft::indexOf(const QString& id) const
{
    return draftIndexIn(_runs, id);
}

std::optional<TextEdit> DictationDraft::setSegment(const QString& segment, const QString& rawText, const SegmentInfo& info)
{
    const QString text = rawText.trimmed();
    const auto takeover = _takeovers.constFind(segment);
    if (takeover != _takeovers.cend()) {
        const Takeover record = *takeover;
        if (!text.startsWith(record.prefix))
            return std::nullopt;
        const QString rest = text.mid(record.prefix.size());
        // "hello" heard, "helloworld" now: not a continuation after the user's edit.
        if (!rest.isEmpty() && !record.prefix.isEmpty() && !rest.at(0).isSpace())
            return std::nullopt;
        return setSegment(record.next, rest, info);
    }
    qsizetype index = -1;
    int carrying = 0;
    for (qsizetype i = 0; i < _runs.size(); ++i) {
        if (_runs.at(i).segment == segment) {
            if (index < 0)
                index = i;
            ++carrying;
        }
    }
    if (index < 0) {
        if (!_written.contains(segment)) {
            if (text.isEmpty())
                return std::nullopt;
            _heard.insert(segment, text);
            return insertSegment(segment, text, info);
        }
        return takeOver(segment, text, info);
    }
    const DictationRun old = _runs.at(index);
    if (carrying != 1 || old.text != _written.value(segment))
        return takeOver(segment, text, info);
    _heard.insert(segment, text);
    const QString next = text.isEmpty() ? QString() : draftLeadingSpace(old.text) + text + draftTrailingSpace(old.text);
    if (next == old.text)
        return std::nullopt;
    const qsizetype start = startOf(index);
    const TextEdit edit{start, start + old.text.size(), next};
    splice(edit.start, edit.end, next.isEmpty() ? QList<DictationRun>{} : QList<DictationRun>{dictated(segment, next, info)});
    _cursor = mapOffset(_cursor, edit);
    return edit;
}

std::optional<TextEdit> DictationDraft::insertSegment(const QString& segment, const QString& text, const SegmentInfo& info)
{
    const QString s = this->text();
    const qsizetype a = std::clamp<qsizetype>(_cursor, 0, s.size());
    const bool spaceBefore = a > 0 && !s.at(a - 1).isSpace();
    const bool spaceAfter = a < s.size() && !s.at(a).isSpace();
    const QString lead = spaceBefore ? QStringLiteral(" ") : QString();
    const QString spaced = lead + text + (spaceAfter ? QStringLiteral(" ") : QString());
    splice(a, a, {dictated(segment, spaced, info)});
    _cursor = a + lead.size() + text.size();
    return TextEdit{a, a, spaced};
}

std::optional<TextEdit> DictationDraft::takeOver(const QString& segment, const QString& text, const SegmentInfo& info)
{
    _takeovers.insert(segment, Takeover{segment + QLatin1Char('+'), _heard.value(segment)});
    return setSegment(segment, text, info);
}

DictationRun DictationDraft::dictated(const QString& segment, const QString& text, const SegmentInfo& info)
{
    _written.insert(segment, text);
    DictationRun run;
    run.id = nextDictationRunId();
    run.source = RunSource::dictated;
    run.text = text;
    run.segment = segment;
    run.confidence = info.confidence;
    if (info.alternatives && !info.alternatives->isEmpty())
        run.alternatives = info.alternatives;
    return run;
}

void DictationDraft::splice(qsizetype a, qsizetype b, const QList<DictationRun>& inserted)
{
    QList<DictationRun> out;
    out.reserve(_runs.size() + inserted.size() + 2);
    bool added = false;
    const auto addInserted = [&] {
        if (added)
            return;
        out.append(inserted);
        added = true;
    };
    qsizetype c = 0;
    for (const DictationRun& run : std::as_const(_runs)) {
        const qsizetype e = c + run.text.size();
        if (e <= a) {
            out.append(run);
        } else if (c < b) {
            if (c < a)
                out.append(run.with(nextDictationRunId(), run.text.left(a - c)));
            addInserted();
            if (e > b)
                out.append(run.with(nextDictationRunId(), run.text.mid(b - c)));
        } else {
            addInserted();
            out.append(run);
        }
        c = e;
    }
    addInserted();
    out.removeIf([](const DictationRun& run) { return run.text.isEmpty(); });
    _runs = std::move(out);
    mergeTyped();
}

void DictationDraft::mergeTyped()
{
    QList<DictationRun> out;
    out.reserve(_runs.size());
    for (const DictationRun& run : std::as_const(_runs)) {
        if (!out.isEmpty() && out.last().source == RunSource::typed && run.source == RunSource::typed)
            out.last() = draftTypedRun(out.last().text + run.text);
        else
            out.append(run);
    }
    _runs = std::move(out);
}

void DictationDraft::observe(const QString& text, qsizetype cursor)
{
    const std::optional<TextEdit> edit = diffText(this->text(), text, cursor);
    if (!edit)
        return;
    splice(edit->start, edit->end, edit->text.isEmpty() ? QList<DictationRun>{} : QList<DictationRun>{draftTypedRun(edit->text)});
    _cursor = mapOffset(_cursor, *edit);
}

DictationDraft::Applied DictationDraft::applyCorrections(const QList<RunReplacement>& replacements,
                                                         const QList<DictationRun>& sent)
{
    QList<Change> changes;
    for (const RunReplacement& replacement : replacements) {
        const qsizetype a = draftIndexIn(sent, replacement.runId);
        const qsizetype b = indexOf(replacement.runId);
        if (a < 0 || b < 0)
            continue;
        if (draftNeighbours(sent, a) != draftNeighbours(_runs, b))
            continue;
        if (draftHasStructure(_runs.at(b).text + replacement.text))
            continue;
        // A run corrected away could not be undone: the run would be gone.
        if (replacement.text.isEmpty())
            continue;
        changes.append({replacement.runId, replacement.text});
    }
    return replaceRuns(changes, [](const DictationRun& old, const QString& text) {
        return old.with(nextDictationRunId(), text, old.text);
    });
}

QList<TextEdit> DictationDraft::undo(const QStringList& runIds)
{
    QList<Change> changes;
    for (const QString& id : runIds) {
        const qsizetype index = indexOf(id);
        if (index >= 0 && _runs.at(index).corrected)
            changes.append({id, *_runs.at(index).corrected});
    }
    return replaceRuns(changes, [](const DictationRun& old, const QString& text) {
               return old.with(nextDictationRunId(), text);
           })
        .edits;
}

DictationDraft::Applied DictationDraft::replaceRuns(const QList<Change>& changes, const RunRule& rule)
{
    QList<std::pair<qsizetype, Change>> placed;
    for (const Change& change : changes) {
        const qsizetype index = indexOf(change.id);
        if (index >= 0)
            placed.append({index, change});
    }
    std::stable_sort(placed.begin(), placed.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
    Applied applied;
    for (const auto& [index, change] : std::as_const(placed)) {
        const DictationRun old = _runs.at(index);
        if (old.text == change.text)
            continue;
        const qsizetype start = startOf(index);
        const DictationRun made = rule(old, change.text);
        const TextEdit edit{start, start + old.text.size(), made.text};
        _runs[index] = made;
        if (made.segment)
            _written.insert(*made.segment, made.text);
        _cursor = mapOffset(_cursor, edit);
        applied.edits.append(edit);
        applied.ids.append(made.id);
    }
    return applied;
}

} // namespace tolvik
