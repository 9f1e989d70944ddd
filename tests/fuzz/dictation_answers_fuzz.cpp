// The answers of the dictation endpoints and what is made of them: correction answers give
// replacements or throw JsonFormatError; a transcript is cleaned to words without prefixes or
// blank ends; the replacements, applied to a draft, keep the draft and the field in step.
#include "support/fuzz_support.h"

#include "core/dictation/dictation_draft.h"
#include "models/voice/audio_transcript.h"
#include "services/dictation/dictation_service.h"

namespace {

QString dictationFuzzApply(QString text, const QList<tolvik::TextEdit>& edits)
{
    for (const tolvik::TextEdit& edit : edits)
        text = text.left(edit.start) + edit.text + text.mid(edit.end);
    return text;
}

void dictationFuzzCheckRuns(const tolvik::DictationDraft& draft)
{
    const QList<tolvik::DictationRun> runs = draft.snapshot();
    for (qsizetype i = 0; i < runs.size(); ++i) {
        if (runs.at(i).text.isEmpty())
            tolvik::fuzz::fail("no run is empty", runs.at(i).id);
        if (i > 0 && runs.at(i).source == tolvik::RunSource::typed && runs.at(i - 1).source == tolvik::RunSource::typed)
            tolvik::fuzz::fail("typed runs are merged", draft.text());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using tolvik::Json;
    const QString raw = tolvik::fuzz::text(data, size);
    if (const std::optional<QString> words = tolvik::DictationService::cleanTranscript(raw)) {
        if (words->isEmpty() || *words != words->trimmed() || words->contains(QLatin1Char('\n')))
            tolvik::fuzz::fail("a cleaned transcript is words on one line", *words);
    }
    const std::optional<Json> input = tolvik::fuzz::json(data, size);
    if (!input)
        return 0;
    (void)tolvik::AudioTranscript::fromAiContext(*input);
    QList<tolvik::RunReplacement> replacements;
    try {
        replacements = tolvik::DictationService::replacementsFrom(*input);
    } catch (const tolvik::JsonFormatError&) {
        if (input->is_object())
            tolvik::fuzz::fail("an object answer is read", QString::fromStdString(input->dump()));
        return 0;
    }
    // A draft with a dictated segment per replacement text, then the replacements aimed at
    // its runs by position.
    tolvik::DictationDraft draft = tolvik::DictationDraft::start(QStringLiteral("Note: x"), 5);
    QString field = draft.text();
    int segment = 0;
    for (const tolvik::RunReplacement& replacement : replacements) {
        if (const auto edit = draft.setSegment(QString::number(segment++), replacement.runId))
            field = dictationFuzzApply(field, {*edit});
        draft.observe(field, field.size());
        if (draft.text() != field)
            tolvik::fuzz::fail("the draft follows its own edits", field);
    }
    const QList<tolvik::DictationRun> sent = draft.snapshot();
    QList<tolvik::RunReplacement> aimed;
    for (qsizetype i = 0; i < replacements.size() && i < sent.size(); ++i)
        aimed.append({sent.at(i).id, replacements.at(i).text});
    const tolvik::DictationDraft::Applied applied = draft.applyCorrections(aimed, sent);
    field = dictationFuzzApply(field, applied.edits);
    if (draft.text() != field)
        tolvik::fuzz::fail("corrections land where the draft says", field);
    dictationFuzzCheckRuns(draft);
    field = dictationFuzzApply(field, draft.undo(applied.ids));
    if (draft.text() != field)
        tolvik::fuzz::fail("undo lands where the draft says", field);
    dictationFuzzCheckRuns(draft);
    return 0;
}
