#include "models/linked_work/wait_record.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"

namespace tolvik {

std::optional<WaitRecord> WaitRecord::of(const Json* aiContext)
{
    const Json* record = aiContext ? JsonRead::object(*aiContext, "wait_record") : nullptr;
    const std::optional<QString> text = record ? JsonRead::text(*record, "text") : std::nullopt;
    if (!text || text->isEmpty())
        return std::nullopt;
    WaitRecord out;
    out.text = *text;
    if (const Json* answers = JsonRead::object(*record, "answers")) {
        for (auto it = answers->begin(); it != answers->end(); ++it) {
            if (!it.value().is_array())
                continue;
            QList<WaitAnswer> pairs;
            for (const Json& pair : JsonRead::objectList(it.value())) {
                const std::optional<QString> question = JsonRead::text(pair, "question");
                const std::optional<QString> answer = JsonRead::text(pair, "answer");
                if (question && answer)
                    pairs.append({*question, *answer});
            }
            // A card with nothing answered yet is not in the record.
            if (!pairs.isEmpty())
                out.answers.append({qStringFromUtf8(it.key()), pairs});
        }
    }
    return out;
}

QList<WaitAnswer> WaitRecord::answersFor(const QString& approvalId) const
{
    for (const auto& [id, pairs] : answers) {
        if (id == approvalId)
            return pairs;
    }
    return {};
}

} // namespace tolvik
