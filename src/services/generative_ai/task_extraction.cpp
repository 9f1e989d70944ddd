#include "services/generative_ai/task_extraction.h"

#include "utils/json/json.h"

#include <QRegularExpression>

#include <optional>

namespace tolvik {
namespace task_extraction_detail {

constexpr const char* kVoiceBlock = R"(Tolvik Copilot voice:
- Professional but friendly
- Sounds like a senior product manager or operations lead
- Clear, concise, practical
- Avoid marketing language and buzzwords
- Prefer short sentences and bullet points
- Focus on "what happened" and "what to do next"
- Write like a human preparing notes for leadership, not a corporate AI report generator

Avoid these phrases:
- "Strategic Context", "Organizational DNA", "Knowledge Assets"
- "Comprehensive Examination", "Strategic Discussion Element"
- Any corporate buzzwords or overly formal language

Prefer simple professional language:
- "Summary" instead of "Strategic Overview"
- "Key Points" instead of "Strategic Discussion Elements"
- "Decisions" instead of "Decision-Making Framework"
- "Action Items" instead of "Actionable Strategic Initiatives"
)";

constexpr const char* kInstructionBlock = R"(INSTRUCTIONS:
1. Identify all tasks, action items, to-dos, or work items mentioned in the document.
2. For each task, extract:
   - title: A short, natural task title written like a human would write in a task manager.
     Examples of GOOD task titles:
     ✅ "Run automation consistency test across group and 1:1 chats"
     ✅ "Review automation test results and identify failures"
     ✅ "Prepare report on automation reliability"
     Examples of BAD task titles (avoid these):
     ❌ "execute_system_functionality_test"
     ❌ "analyze_test_results"
     ❌ "system_automation_verification"
   - description: Detailed description of what needs to be done (in natural language)
   - priority: "low", "medium", or "high" (default to "medium")
   - dueDate: Any mentioned due date in ISO 8601 format, or null
   - subtasks: Array of subtasks if the task has sub-items
3. For subtasks, include:
   - title: Subtask title (also in natural human language)
   - description: Subtask description (optional, in natural language)
4. CRITICAL: Return ONLY a valid JSON array. Do NOT add any text before or after the JSON.
5. Do NOT wrap in ```json, ```, or any markdown code blocks.
6. Do NOT include explanations, comments, or additional text.
7. Start your response with [ and end with ] - nothing else.
8. Keep the total response under 2000 characters.

REQUIRED JSON FORMAT (copy exactly):
[{"title":"Task title","description":"Task description","priority":"medium","dueDate":null,"subtasks":[{"title":"Subtask title","description":"Subtask description"}]}]

EXAMPLES:
• Single task: [{"title":"Review document","description":"Review the quarterly report","priority":"high","dueDate":"2024-12-31T23:59:59Z","subtasks":[]}]
• Multiple tasks: [{"title":"Task 1","description":"Desc 1","priority":"medium","dueDate":null,"subtasks":[]},{"title":"Task 2","description":"Desc 2","priority":"low","dueDate":null,"subtasks":[]}]
• No tasks: []

Remember: Your response must be PURE JSON only, starting with [ and ending with ]
)";

constexpr qsizetype kMaxDecodedLength = 100000;

// How a decode went wrong; `notJson` covers a decoded value of the wrong shape.
enum class TaskDecodeFailure { none, notJson, unexpectedCharacter, endedEarly, unterminatedString };

struct TaskDecode
{
    std::vector<Json> tasks;
    TaskDecodeFailure failure = TaskDecodeFailure::none;
};

// Whether the text ends inside a string literal.
bool endsInsideString(const std::string& text)
{
    bool inside = false;
    bool escaped = false;
    for (const char c : text) {
        if (escaped) {
            escaped = false;
        } else if (inside && c == '\\') {
            escaped = true;
        } else if (c == '"') {
            inside = !inside;
        }
    }
    return inside;
}

std::optional<Json> parsedOrNone(const QString& text)
{
    const std::string utf8 = text.toStdString();
    Json value = Json::parse(utf8, nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

bool isListOfObjects(const Json& value)
{
    if (!value.is_array())
        return false;
    for (const Json& item : value) {
        if (!item.is_object())
            return false;
    }
    return true;
}

std::vector<Json> listOf(const Json& array)
{
    return std::vector<Json>(array.begin(), array.end());
}

TaskDecode decodeTasks(const QString& text)
{
    TaskDecode result;
    const std::string utf8 = text.toStdString();
    Json value;
    try {
        value = Json::parse(utf8);
    } catch (const Json::parse_error& error) {
        if (error.byte <= utf8.size())
            result.failure = TaskDecodeFailure::unexpectedCharacter;
        else if (endsInsideString(utf8))
            result.failure = TaskDecodeFailure::unterminatedString;
        else
            result.failure = TaskDecodeFailure::endedEarly;
        return result;
    }
    if (value.is_array()) {
        if (!isListOfObjects(value))
            result.failure = TaskDecodeFailure::notJson;
        else
            result.tasks = listOf(value);
    } else if (value.is_object()) {
        result.tasks.push_back(std::move(value));
    }
    return result;
}

// From `start` (an opening bracket) to the closing bracket that matches it,
// quotes not considered.
std::optional<QString> bracketedFrom(const QString& text, qsizetype start, QChar open, QChar close)
{
    int depth = 0;
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text[i] == open) {
            ++depth;
        } else if (text[i] == close) {
            if (depth == 1)
                return text.mid(start, i - start + 1);
            --depth;
        }
    }
    return std::nullopt;
}

std::optional<std::vector<Json>> salvageBracketed(const QString& text)
{
    const qsizetype array = text.indexOf(QLatin1Char('['));
    const qsizetype object = text.indexOf(QLatin1Char('{'));
    if (array >= 0 && (object < 0 || array < object)) {
        if (const std::optional<QString> part = bracketedFrom(text, array, QLatin1Char('['), QLatin1Char(']'))) {
            if (const std::optional<Json> value = parsedOrNone(*part); value && isListOfObjects(*value))
                return listOf(*value);
        }
    } else if (object >= 0) {
        if (const std::optional<QString> part = bracketedFrom(text, object, QLatin1Char('{'), QLatin1Char('}'))) {
            if (const std::optional<Json> value = parsedOrNone(*part); value && value->is_object())
                return std::vector<Json>{*value};
        }
    }
    return std::nullopt;
}

// Complete objects, nested at most one level, in order.
std::optional<std::vector<Json>> salvageObjects(const QString& text)
{
    static const QRegularExpression objects(QStringLiteral(R"(\{[^{}]*(?:\{[^{}]*\}[^{}]*)*\})"));
    std::vector<Json> kept;
    for (auto it = objects.globalMatch(text); it.hasNext();) {
        if (const std::optional<Json> value = parsedOrNone(it.next().captured(0)); value && value->is_object())
            kept.push_back(*value);
    }
    if (kept.empty())
        return std::nullopt;
    return kept;
}

// Drops the cut string and the entry it belongs to, then closes the list.
std::optional<std::vector<Json>> salvageCutString(const QString& text)
{
    const qsizetype quote = text.lastIndexOf(QLatin1Char('"'));
    if (quote < 0)
        return std::nullopt;
    const QString before = text.left(quote);
    const qsizetype comma = before.lastIndexOf(QLatin1Char(','));
    if (comma < 0)
        return std::nullopt;
    if (const std::optional<Json> value = parsedOrNone(before.left(comma) + QStringLiteral("}]"));
        value && isListOfObjects(*value))
        return listOf(*value);
    return std::nullopt;
}

QString withoutFences(QString text)
{
    const QString fence = QStringLiteral("```");
    const QString jsonFence = QStringLiteral("```json");
    const qsizetype jsonAt = text.indexOf(jsonFence);
    const qsizetype lastFence = text.lastIndexOf(fence);
    if (jsonAt >= 0 && jsonAt < lastFence)
        return text.mid(jsonAt + jsonFence.size(), lastFence - jsonAt - jsonFence.size()).trimmed();
    const qsizetype first = text.indexOf(fence);
    if (first < 0)
        return text;
    const QString rest = text.mid(first + fence.size());
    const qsizetype next = rest.indexOf(fence);
    const QString inside = (next >= 0 ? rest.left(next) : rest).trimmed();
    // The opening fence went with the prose before the first bracket, so the
    // first fence left closes the JSON that stands before it.
    if (!inside.contains(QLatin1Char('[')) && !inside.contains(QLatin1Char('{'))) {
        const QString before = text.left(first).trimmed();
        if (!before.isEmpty())
            return before;
    }
    return inside;
}

QString repairedReply(const QString& reply)
{
    QString text = reply.trimmed();
    static const QRegularExpression firstBracket(QStringLiteral(R"([\[\{])"));
    if (const qsizetype start = text.indexOf(firstBracket); start > 0)
        text = text.mid(start);
    text = withoutFences(text);
    static const QRegularExpression fenceMarks(QStringLiteral(R"(```\w*)"));
    text = text.remove(fenceMarks).trimmed();
    static const QRegularExpression wordLine(QStringLiteral(R"(^\w+\s*\n)"));
    text = text.remove(wordLine).trimmed();
    if (text.startsWith(QLatin1String("json")))
        text = text.mid(4).trimmed();
    static const QRegularExpression arrayPart(QStringLiteral(R"(\[[\s\S]*\])"));
    static const QRegularExpression objectPart(QStringLiteral(R"(\{[\s\S]*\})"));
    if (const QRegularExpressionMatch match = arrayPart.match(text); match.hasMatch())
        text = match.captured(0);
    else if (const QRegularExpressionMatch object = objectPart.match(text); object.hasMatch())
        text = object.captured(0);
    if (text.startsWith(QLatin1Char('[')) && !text.endsWith(QLatin1Char(']'))) {
        const qsizetype missing = text.count(QLatin1Char('{')) - text.count(QLatin1Char('}'));
        if (missing > 0)
            text += QString(missing, QLatin1Char('}'));
        text += QLatin1Char(']');
    } else if (text.startsWith(QLatin1Char('{')) && !text.endsWith(QLatin1Char('}'))) {
        text += QLatin1Char('}');
    }
    if (text.size() > kMaxDecodedLength)
        text.truncate(kMaxDecodedLength);
    return text;
}

} // namespace task_extraction_detail

QString buildTaskExtractionPrompt(const QString& content, const QString& title)
{
    namespace ted = task_extraction_detail;
    QString prompt;
    prompt += QStringLiteral("Analyze the following document and extract all tasks, action items, and to-do items.\n");
    prompt += QStringLiteral("\n");
    prompt += QStringLiteral("Document Title: ") + title + QStringLiteral("\n");
    prompt += QStringLiteral("\n");
    prompt += QStringLiteral("Document Content:\n");
    prompt += content + QStringLiteral("\n");
    prompt += QStringLiteral("\n");
    prompt += QString::fromUtf8(ted::kVoiceBlock);
    prompt += QStringLiteral("\n\n");
    prompt += QString::fromUtf8(ted::kInstructionBlock);
    prompt += QStringLiteral("\n");
    return prompt;
}

std::vector<Json> parseTaskExtractionResponse(const QString& reply)
{
    namespace ted = task_extraction_detail;
    const QString text = ted::repairedReply(reply);
    ted::TaskDecode decoded = ted::decodeTasks(text);
    switch (decoded.failure) {
    case ted::TaskDecodeFailure::none:
        return std::move(decoded.tasks);
    case ted::TaskDecodeFailure::notJson:
        return {};
    case ted::TaskDecodeFailure::unexpectedCharacter:
        if (auto salvaged = ted::salvageBracketed(text))
            return std::move(*salvaged);
        // A stray character may still sit after complete objects.
        if (auto objects = ted::salvageObjects(text))
            return std::move(*objects);
        return {};
    case ted::TaskDecodeFailure::endedEarly:
        if (auto objects = ted::salvageObjects(text))
            return std::move(*objects);
        return {};
    case ted::TaskDecodeFailure::unterminatedString:
        if (auto salvaged = ted::salvageCutString(text))
            return std::move(*salvaged);
        return {};
    }
    return {};
}

} // namespace tolvik
