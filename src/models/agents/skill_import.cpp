#include "models/agents/skill_import.h"

#include "models/common/record_json.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <QChar>

namespace tolvik {

namespace {

constexpr const char* kSkillItemRecord = "SkillImportItem";
constexpr const char* kSkillResultRecord = "SkillImportResult";
constexpr qsizetype kSkillTagMaxUnits = 60;

QString skillImportText(const Json& json, std::string_view key, const char* record)
{
    return record_json::optionalText(json, key, record).value_or(QString());
}

// A list under `key`; absent or null: none; another kind fails the read.
const Json* skillImportList(const Json& json, std::string_view key, const char* record)
{
    const Json* value = JsonRead::field(json, key);
    if (!value)
        return nullptr;
    if (!value->is_array())
        record_json::throwWrongKind(record, key);
    return value;
}

void skillImportRequireNumber(const Json& json, std::string_view key, const char* record)
{
    const Json* value = JsonRead::field(json, key);
    if (value && !value->is_number())
        record_json::throwWrongKind(record, key);
}

bool skillTagKeeps(char32_t codePoint)
{
    if (codePoint == U'-')
        return true;
    switch (QChar::category(codePoint)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

void skillTagTrimDashes(QString& tag, bool front)
{
    if (front) {
        qsizetype start = 0;
        while (start < tag.size() && tag.at(start) == QLatin1Char('-'))
            ++start;
        tag.remove(0, start);
    }
    while (!tag.isEmpty() && tag.back() == QLatin1Char('-'))
        tag.chop(1);
}

} // namespace

SkillImportItem SkillImportItem::fromJson(const Json& json)
{
    record_json::requireObject(json);
    SkillImportItem item;
    item.path = skillImportText(json, "path", kSkillItemRecord);
    item.key = skillImportText(json, "key", kSkillItemRecord);
    item.description = skillImportText(json, "description", kSkillItemRecord);
    item.descriptionShortened = record_json::trueOnly(json, "description_shortened");
    item.status = record_json::optionalText(json, "status", kSkillItemRecord).value_or(QStringLiteral("skipped"));
    item.reason = record_json::optionalText(json, "reason", kSkillItemRecord);
    if (const Json* files = skillImportList(json, "files", kSkillItemRecord)) {
        for (const Json& file : *files) {
            if (!file.is_object())
                continue;
            skillImportRequireNumber(file, "chars", kSkillItemRecord);
            item.files.append(SkillImportFile{JsonRead::truncatedInteger(file, "chars").value_or(0),
                                              skillImportText(file, "path", kSkillItemRecord)});
        }
    }
    if (const Json* skipped = skillImportList(json, "skipped_files", kSkillItemRecord)) {
        for (const Json& file : *skipped) {
            if (!file.is_object())
                continue;
            item.skippedFiles.append(SkillImportSkippedFile{skillImportText(file, "path", kSkillItemRecord),
                                                            skillImportText(file, "reason", kSkillItemRecord)});
        }
    }
    return item;
}

SkillImportResult SkillImportResult::fromJson(const Json& json)
{
    record_json::requireObject(json);
    SkillImportResult result;
    if (const Json* skills = skillImportList(json, "skills", kSkillResultRecord)) {
        for (const Json& skill : *skills) {
            if (skill.is_object())
                result.skills.append(SkillImportItem::fromJson(skill));
        }
    }
    result.effect = skillImportText(json, "effect", kSkillResultRecord);
    result.commit = record_json::optionalText(json, "commit", kSkillResultRecord);
    // Not kept, but a mistyped one says the reply is not what we think it is.
    record_json::optionalText(json, "tag", kSkillResultRecord);
    skillImportRequireNumber(json, "imported", kSkillResultRecord);
    skillImportRequireNumber(json, "skipped", kSkillResultRecord);
    if (const Json* agent = JsonRead::object(json, "agent")) {
        if (const std::optional<QString> id = JsonRead::text(*agent, "id")) {
            SkillImportAgent record;
            record.id = *id;
            record.skillTags = JsonRead::stringList(*agent, "skill_tags");
            record.brief = record_json::optionalText(*agent, "brief", kSkillResultRecord);
            record.briefWritten = record_json::trueOnly(*agent, "brief_written");
            result.agent = std::move(record);
        }
    }
    return result;
}

QString skillTagFor(const QString& text)
{
    const QString lowered = text.trimmed().toLower();
    QString tag;
    tag.reserve(lowered.size());
    for (qsizetype i = 0; i < lowered.size(); ++i) {
        char32_t codePoint = lowered.at(i).unicode();
        if (QChar::isHighSurrogate(codePoint) && i + 1 < lowered.size() && lowered.at(i + 1).isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(lowered.at(i), lowered.at(i + 1));
            ++i;
        }
        // Every white space run becomes one "-"; collapsing runs of "-" as we
        // go gives the same as collapsing after the ends are trimmed.
        if (QChar::isSpace(codePoint))
            codePoint = U'-';
        if (!skillTagKeeps(codePoint))
            continue;
        if (codePoint == U'-' && !tag.isEmpty() && tag.back() == QLatin1Char('-'))
            continue;
        tag.append(QString::fromUcs4(&codePoint, 1));
    }
    skillTagTrimDashes(tag, true);
    if (tag.size() > kSkillTagMaxUnits) {
        tag.truncate(kSkillTagMaxUnits);
        // Never keep half of a character that takes two units.
        if (tag.back().isHighSurrogate())
            tag.chop(1);
        skillTagTrimDashes(tag, false);
    }
    return tag;
}

} // namespace tolvik
