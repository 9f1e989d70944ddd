#include "models/embeds/embed_answers.h"

#include "models/common/record_json.h"
#include "utils/json/json_read.h"

#include <QStringList>

namespace tolvik {

namespace {

const char* const kEmbedAnswer = "embed answer";

std::optional<QString> answerText(const Json& json, std::string_view key)
{
    return record_json::optionalText(json, key, kEmbedAnswer);
}

std::optional<double> answerAmount(const Json& json, std::string_view key)
{
    const Json* value = JsonRead::field(json, key);
    if (!value)
        return std::nullopt;
    if (!value->is_number())
        record_json::throwWrongKind(kEmbedAnswer, key);
    return value->get<double>();
}

// The object items of a list key; absent or null: none; anything but a list throws.
std::vector<Json> answerObjects(const Json& json, std::string_view key)
{
    const Json* value = JsonRead::field(json, key);
    if (!value)
        return {};
    if (!value->is_array())
        record_json::throwWrongKind(kEmbedAnswer, key);
    return JsonRead::objectList(*value);
}

Json amountOrNull(const std::optional<double>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

} // namespace

EmbedWrite EmbedWrite::fromJson(const Json& json)
{
    const Json* embed = JsonRead::object(json, "embed");
    if (!embed)
        record_json::throwWrongKind(kEmbedAnswer, "embed");
    EmbedWrite out{Embed::fromJson(*embed)};
    out.revokedSessions = JsonRead::truncatedInteger(json, "revoked_sessions").value_or(0);
    if (const Json* changed = JsonRead::object(json, "changed"))
        out.changed = *changed;
    out.message = record_json::textForm(json, "message");
    return out;
}

EmbedPersonSpend EmbedPersonSpend::fromJson(const Json& json)
{
    EmbedPersonSpend out;
    out.name = answerText(json, "name");
    out.company = answerText(json, "company");
    out.spentInr = answerAmount(json, "spent_inr").value_or(0);
    return out;
}

Json EmbedPersonSpend::toJson() const
{
    return Json{{"name", record_json::textOrNull(name)},
                {"company", record_json::textOrNull(company)},
                {"spent_inr", spentInr}};
}

EmbedUsage EmbedUsage::fromJson(const Json& json)
{
    EmbedUsage out;
    out.month = record_json::textForm(json, "month");
    out.spentInr = answerAmount(json, "spent_inr").value_or(0);
    out.capInr = answerAmount(json, "cap_inr");
    for (const Json& person : answerObjects(json, "people"))
        out.people.append(EmbedPersonSpend::fromJson(person));
    out.otherPeopleInr = answerAmount(json, "other_people_inr").value_or(0);
    return out;
}

Json EmbedUsage::toJson() const
{
    Json list = Json::array();
    for (const EmbedPersonSpend& person : people)
        list.push_back(person.toJson());
    return Json{{"month", month},
                {"spent_inr", spentInr},
                {"cap_inr", amountOrNull(capInr)},
                {"people", list},
                {"other_people_inr", otherPeopleInr}};
}

EmbedEndUser EmbedEndUser::fromJson(const Json& json)
{
    EmbedEndUser out;
    out.actorId = record_json::textForm(json, "actor_id");
    out.externalUserId = record_json::textForm(json, "external_user_id");
    out.displayName = answerText(json, "display_name");
    out.companyName = answerText(json, "company_name");
    out.isPreview = record_json::trueOnly(json, "is_preview");
    out.blockedAt = answerText(json, "blocked_at");
    out.byEmail = record_json::trueOnly(json, "by_email");
    out.emailShared = record_json::trueOnly(json, "email_shared");
    out.linked = record_json::trueOnly(json, "linked");
    out.createdAt = record_json::textForm(json, "created_at");
    return out;
}

EmbedEndUsersPage EmbedEndUsersPage::fromJson(const Json& json)
{
    EmbedEndUsersPage out;
    for (const Json& item : answerObjects(json, "items"))
        out.items.append(EmbedEndUser::fromJson(item));
    out.nextCursor = answerText(json, "next_cursor");
    return out;
}

EmbedLink EmbedLink::fromJson(const Json& json)
{
    EmbedLink out;
    out.embedId = record_json::textForm(json, "embed_id");
    out.workspace = answerText(json, "workspace");
    out.productName = answerText(json, "product_name");
    out.companyName = answerText(json, "company_name");
    out.displayName = answerText(json, "display_name");
    return out;
}

QString EmbedLink::detail() const
{
    QStringList parts;
    if (displayName)
        parts.append(*displayName);
    if (companyName)
        parts.append(*companyName);
    if (workspace)
        parts.append(QStringLiteral("in ") + *workspace);
    return parts.join(QStringLiteral(" \u00b7 "));
}

QString EmbedLink::shownName() const
{
    if (productName)
        return *productName;
    if (companyName)
        return *companyName;
    return QStringLiteral("the company's product");
}

} // namespace tolvik
