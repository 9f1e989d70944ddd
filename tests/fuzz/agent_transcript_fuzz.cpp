// An agent reply's text cut at its steps' anchors. The first bytes up to a newline are the steps,
// three bytes each (kind, start, end; signed, so anchors fall before, inside and beyond the text);
// the rest is the text. Every character of the text shows once, in order, no piece is blank, and
// the runs hold exactly the steps that are not anchored text, in order.
#include "support/fuzz_support.h"

#include "models/agent_turns/agent_running_tasks.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

namespace {

QString agentTranscriptFuzzInk(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        if (!c.isSpace())
            out.append(c);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tolvik;
    size_t split = 0;
    while (split < size && data[split] != '\n')
        ++split;
    QList<AgentStep> steps;
    for (size_t i = 0; i + 2 < split; i += 3) {
        AgentStep step;
        switch (data[i] % 4) {
        case 0: step.kind = AgentStepKind::text; break;
        case 1: step.kind = AgentStepKind::toolResult; break;
        case 2: step.kind = AgentStepKind::delegation; break;
        default: step.kind = AgentStepKind::error; break;
        }
        step.label = QString::number(steps.size());
        if (data[i] & 0x10)
            step.start = static_cast<int8_t>(data[i + 1]);
        if (data[i] & 0x20)
            step.end = static_cast<int8_t>(data[i + 2]);
        steps.append(step);
    }
    const size_t from = split < size ? split + 1 : size;
    const QString text = fuzz::text(data + from, size - from);

    const QList<TranscriptItem> items = agentTranscriptItems(steps, text);
    QString shown;
    QStringList runLabels;
    for (const TranscriptItem& item : items) {
        if (const auto* prose = std::get_if<TranscriptProse>(&item)) {
            if (prose->text.trimmed().isEmpty())
                fuzz::fail("a blank piece is dropped", text);
            shown += prose->text;
        } else {
            const QList<AgentStep>& run = std::get<TranscriptSteps>(item).steps;
            if (run.isEmpty())
                fuzz::fail("a run is never empty", text);
            for (const AgentStep& step : run)
                runLabels << step.label;
        }
    }
    if (agentTranscriptFuzzInk(shown) != agentTranscriptFuzzInk(text))
        fuzz::fail("every character of the text shows once, in order", text);
    QStringList expected;
    for (const AgentStep& step : steps) {
        if (!(step.kind == AgentStepKind::text && step.start && step.end))
            expected << step.label;
    }
    if (runLabels != expected)
        fuzz::fail("the runs hold the steps that are not anchored text, in order", text);
    return 0;
}
