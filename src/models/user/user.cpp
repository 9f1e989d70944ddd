#include "models/user/user.h"

#include "core/text/display_names.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <QHashFunctions>

#include <cmath>

namespace tolvik {

User::User() = default;
User::User(const User&) = default;
User::User(User&&) noexcept = default;
User& User::operator=(const User&) = default;
User& User::operator=(User&&) noexcept = default;
User::~User() = default;

namespace {

[[noreturn]] void userFail(const std::string& what)
{
    throw UserFormatError(what);
}

// Text or null/absent (nullopt); another type fails.
std::optional<QString> userOptionalText(const Json& json, const char* key)
{
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        userFail(std::string("\"") + key + "\" is not text");
    return qStringFromUtf8(it->get_ref<const std::string&>());
}

std::optional<Instant> userOptionalTime(const Json& json, const char* key)
{
    const std::optional<QString> text = userOptionalText(json, key);
    if (!text)
        return std::nullopt;
    const std::optional<Instant> parsed = parseIsoLenient(*text);
    if (!parsed)
        userFail(std::string("\"") + key + "\" is not a date-time");
    return parsed;
}

// First non-empty text among the keys of an object.
std::optional<QString> userFirstText(const Json& json, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const auto it = json.find(key);
        if (it != json.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
            return qStringFromUtf8(it->get_ref<const std::string&>());
    }
    return std::nullopt;
}

// An assistant built for one purpose: the actor kind (from a nested sender or
// actor object, else the top level; "external" counts as none) is "agent" and
// "is_default" is exactly false.
bool userReadPurposeBuiltSeat(const Json& json)
{
    std::optional<QString> kind;
    bool nested = false;
    for (const char* key : {"sender", "actor", "sender_actor"}) {
        const auto it = json.find(key);
        if (it != json.end() && it->is_object()) {
            kind = userFirstText(*it, {"kind", "actor_kind"});
            nested = true;
            break;
        }
    }
    if (!nested)
        kind = userFirstText(json, {"actor_kind", "sender_actor_kind"});
    if (kind && *kind == QLatin1String("external"))
        kind.reset();
    if (!kind || *kind != QLatin1String("agent"))
        return false;
    const auto isDefault = json.find("is_default");
    return isDefault != json.end() && isDefault->is_boolean() && !isDefault->get<bool>();
}

Json userTimeJson(const std::optional<Instant>& time)
{
    return time ? Json(formatWireTime(*time).toStdString()) : Json();
}

} // namespace

User User::fromJson(const Json& json)
{
    if (!json.is_object())
        userFail("a user is not a JSON object");
    User user;
    const auto id = json.find("id");
    if (id == json.end() || !id->is_string())
        userFail("\"id\" is not text");
    user.id = qStringFromUtf8(id->get_ref<const std::string&>());
    user.email = userOptionalText(json, "email").value_or(QString());

    // Both keys are checked for their type even when the first one decides.
    const std::optional<QString> displayName = userOptionalText(json, "display_name");
    const std::optional<QString> emailName = userOptionalText(json, "email");
    user.displayName = prettyDisplayName(displayName ? *displayName : emailName.value_or(QString()));

    user.avatarUrl = userOptionalText(json, "avatar_url");

    if (const auto phones = json.find("phone_numbers"); phones != json.end() && !phones->is_null()) {
        if (!phones->is_array())
            userFail("\"phone_numbers\" is not a list");
        for (const Json& phone : *phones) {
            if (!phone.is_string())
                userFail("\"phone_numbers\" holds a value that is not text");
            user.phoneNumbers.append(qStringFromUtf8(phone.get_ref<const std::string&>()));
        }
    }

    user.createdAt = userOptionalTime(json, "created_at");
    user.updatedAt = userOptionalTime(json, "updated_at");
    user.actorKind = userOptionalText(json, "actor_kind");
    user.standing = userOptionalText(json, "standing");
    user.isPurposeBuilt = userReadPurposeBuiltSeat(json);

    if (const auto version = json.find("profile_version"); version != json.end() && !version->is_null()) {
        if (!version->is_number())
            userFail("\"profile_version\" is not a number");
        if (version->is_number_float()) {
            const double value = version->get<double>();
            if (!std::isfinite(value) || std::fabs(value) >= 9.2e18)
                userFail("\"profile_version\" is out of range");
            user.profileVersion = static_cast<qint64>(std::trunc(value));
        } else if (version->is_number_unsigned()) {
            const auto value = version->get<std::uint64_t>();
            if (value > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
                userFail("\"profile_version\" is out of range");
            user.profileVersion = static_cast<qint64>(value);
        } else {
            user.profileVersion = version->get<qint64>();
        }
    }
    return user;
}

Json User::toJson() const
{
    Json phones = Json::array();
    for (const QString& phone : phoneNumbers)
        phones.push_back(phone.toStdString());
    Json json = Json::object();
    json["id"] = id.toStdString();
    json["email"] = email.toStdString();
    json["display_name"] = displayName.toStdString();
    json["avatar_url"] = avatarUrl ? Json(avatarUrl->toStdString()) : Json();
    json["phone_numbers"] = std::move(phones);
    json["created_at"] = userTimeJson(createdAt);
    json["updated_at"] = userTimeJson(updatedAt);
    json["profile_version"] = profileVersion;
    return json;
}

User User::copyWith(std::optional<QString> newAvatarUrl, std::optional<QString> newEmail,
                    std::optional<QStringList> newPhoneNumbers) const
{
    User copy = *this;
    if (newAvatarUrl)
        copy.avatarUrl = std::move(*newAvatarUrl);
    if (newEmail)
        copy.email = std::move(*newEmail);
    if (newPhoneNumbers)
        copy.phoneNumbers = std::move(*newPhoneNumbers);
    return copy;
}

User User::withIdentity(const std::optional<QString>& newAvatarUrl, const std::optional<QString>& newDisplayName,
                        qint64 newProfileVersion) const
{
    User copy = *this;
    if (newDisplayName && !newDisplayName->trimmed().isEmpty())
        copy.displayName = prettyDisplayName(*newDisplayName);
    copy.avatarUrl = newAvatarUrl;
    copy.profileVersion = newProfileVersion;
    return copy;
}

bool User::sameFields(const User& other) const
{
    return id == other.id && email == other.email && displayName == other.displayName && avatarUrl == other.avatarUrl
        && phoneNumbers == other.phoneNumbers && createdAt == other.createdAt && updatedAt == other.updatedAt
        && actorKind == other.actorKind && standing == other.standing && isPurposeBuilt == other.isPurposeBuilt
        && profileVersion == other.profileVersion;
}

QString User::toString() const
{
    return QStringLiteral("User(id: ") + id + QStringLiteral(", email: ") + email + QStringLiteral(", displayName: ")
        + displayName + QLatin1Char(')');
}

std::size_t UserIdHash::operator()(const User& user) const
{
    return qHash(user.id);
}

} // namespace tolvik

template class QList<tolvik::User>;
