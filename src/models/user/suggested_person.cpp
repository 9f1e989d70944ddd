#include "models/user/suggested_person.h"

#include "models/user/user.h"
#include "utils/json/json.h"

#include <QHashFunctions>
#include <QRegularExpression>

namespace tolvik {

namespace {

std::optional<QString> suggestedNonEmptyText(const Json& json, const char* key)
{
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
        return std::nullopt;
    return qStringFromUtf8(it->get_ref<const std::string&>());
}

QString suggestedTextOrEmpty(const Json& json, const char* key)
{
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return QString();
    if (!it->is_string())
        throw UserFormatError(std::string("\"") + key + "\" is not text");
    return qStringFromUtf8(it->get_ref<const std::string&>());
}

QString suggestedNormalised(const QString& text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return text.trimmed().replace(blanks, QStringLiteral(" ")).toLower();
}

} // namespace

std::optional<SuggestedPerson> SuggestedPerson::fromJson(const Json& json)
{
    if (!json.is_object())
        return std::nullopt;
    const std::optional<QString> userId = suggestedNonEmptyText(json, "user_id");
    const std::optional<QString> callId = suggestedNonEmptyText(json, "call_id");
    if (!userId || !callId)
        return std::nullopt;
    SuggestedPerson person;
    person.userId = *userId;
    person.callId = *callId;
    person.avatarUrl = suggestedNonEmptyText(json, "avatar_url");
    if (const auto ids = json.find("call_ids"); ids != json.end() && !ids->is_null()) {
        if (!ids->is_array())
            throw UserFormatError("\"call_ids\" is not a list");
        for (const Json& id : *ids) {
            if (id.is_string() && !id.get_ref<const std::string&>().empty())
                person.callIds.append(qStringFromUtf8(id.get_ref<const std::string&>()));
        }
    }
    if (person.callIds.isEmpty())
        person.callIds = {person.callId};
    person.displayName = suggestedTextOrEmpty(json, "display_name");
    person.speaker = suggestedTextOrEmpty(json, "speaker");
    person.matchedBy = suggestedTextOrEmpty(json, "matched_by");
    return person;
}

bool SuggestedPerson::speakerIsName() const
{
    if (speaker.trimmed().isEmpty())
        return true;
    return suggestedNormalised(speaker) == suggestedNormalised(displayName);
}

std::size_t SuggestedPersonHash::operator()(const SuggestedPerson& p) const
{
    return qHashMulti(0, p.userId, p.displayName, p.avatarUrl.value_or(QString()), p.avatarUrl.has_value(), p.speaker,
                      p.matchedBy, p.callId, p.callIds);
}

} // namespace tolvik
