#include "core/chat/ways_in_rules.h"

#include "utils/json/json.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

namespace tolvik {

namespace {

constexpr SourceFieldType kWaysInFieldTypes[] = {SourceFieldType::text, SourceFieldType::email, SourceFieldType::url,
                                                 SourceFieldType::textarea};

// A text member or none; other types read as absent.
std::optional<QString> waysInLooseText(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return qStringFromUtf8(it->get_ref<const std::string&>());
}

} // namespace

QString sourceFieldTypeWire(SourceFieldType type)
{
    switch (type) {
    case SourceFieldType::text:
        return QStringLiteral("text");
    case SourceFieldType::email:
        return QStringLiteral("email");
    case SourceFieldType::url:
        return QStringLiteral("url");
    case SourceFieldType::textarea:
        return QStringLiteral("textarea");
    }
    return QStringLiteral("text");
}

QString sourceFieldTypeLabel(SourceFieldType type)
{
    switch (type) {
    case SourceFieldType::text:
        return QStringLiteral("Short text");
    case SourceFieldType::email:
        return QStringLiteral("Email");
    case SourceFieldType::url:
        return QStringLiteral("Link");
    case SourceFieldType::textarea:
        return QStringLiteral("Long text");
    }
    return QStringLiteral("Short text");
}

SourceFieldType parseSourceFieldType(const Json& value)
{
    if (!value.is_string())
        return SourceFieldType::text;
    const QString wire = qStringFromUtf8(value.get_ref<const std::string&>());
    for (const SourceFieldType type : kWaysInFieldTypes) {
        if (sourceFieldTypeWire(type) == wire)
            return type;
    }
    return SourceFieldType::text;
}

SourceFieldType parseSourceFieldType(const Json* value)
{
    return value ? parseSourceFieldType(*value) : SourceFieldType::text;
}

SourceFormField SourceFormField::copyWith(std::optional<QString> nextKey, std::optional<QString> nextLabel,
                                          std::optional<SourceFieldType> nextType, std::optional<bool> nextRequired) const
{
    return {nextKey.value_or(key), nextLabel.value_or(label), nextType.value_or(type), nextRequired.value_or(required)};
}

Json SourceFormField::toJson() const
{
    Json json = Json::object();
    json["key"] = key.toStdString();
    json["label"] = label.toStdString();
    json["type"] = sourceFieldTypeWire(type).toStdString();
    json["required"] = required;
    return json;
}

std::optional<SourceFormField> SourceFormField::tryParse(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const std::optional<QString> key = waysInLooseText(value, "key");
    const std::optional<QString> label = waysInLooseText(value, "label");
    if (!key || !label)
        return std::nullopt;
    const auto type = value.find("type");
    const auto required = value.find("required");
    return SourceFormField{*key, *label, type == value.end() ? SourceFieldType::text : parseSourceFieldType(*type),
                           required != value.end() && required->is_boolean() && required->get<bool>()};
}

Json SourceFormSettings::toJson() const
{
    Json json = Json::object();
    json["title"] = title.toStdString();
    if (description)
        json["description"] = description->toStdString();
    Json list = Json::array();
    for (const SourceFormField& field : fields)
        list.push_back(field.toJson());
    json["fields"] = std::move(list);
    Json refList = Json::array();
    for (const QString& ref : refs)
        refList.push_back(ref.toStdString());
    json["refs"] = std::move(refList);
    if (eventName)
        json["event_name"] = eventName->toStdString();
    return json;
}

std::optional<SourceFormSettings> SourceFormSettings::tryParse(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const std::optional<QString> title = waysInLooseText(value, "title");
    const auto fields = value.find("fields");
    if (!title || fields == value.end() || !fields->is_array())
        return std::nullopt;
    SourceFormSettings form;
    form.title = *title;
    form.description = waysInLooseText(value, "description");
    form.eventName = waysInLooseText(value, "event_name");
    for (const Json& entry : *fields) {
        if (std::optional<SourceFormField> field = SourceFormField::tryParse(entry))
            form.fields.append(std::move(*field));
    }
    const auto refs = value.find("refs");
    if (refs != value.end() && refs->is_array()) {
        for (const Json& ref : *refs) {
            if (ref.is_string())
                form.refs.append(qStringFromUtf8(ref.get_ref<const std::string&>()));
        }
    }
    return form;
}

SourceKind sourceKindFor(const QString& slug, const Json& settings)
{
    if (slug == QLatin1String("github"))
        return SourceKind::github;
    const bool hasForm = settings.is_object() && settings.contains("form") && !settings.at("form").is_null();
    if (hasForm || slug.startsWith(QLatin1String("form-")))
        return SourceKind::form;
    return SourceKind::webhook;
}

QString newSourceSlug(SourceKind kind)
{
    static const QLatin1String alphabet("0123456789abcdefghijklmnopqrstuvwxyz");
    QString slug = kind == SourceKind::form ? QStringLiteral("form-") : QStringLiteral("hook-");
    QRandomGenerator* random = QRandomGenerator::system();
    for (int i = 0; i < 8; ++i)
        slug.append(QChar(alphabet.at(static_cast<qsizetype>(random->bounded(36U)))));
    return slug;
}

SourceFormSettings defaultFormSettings(const QString& title)
{
    SourceFormSettings form;
    form.title = title;
    form.fields = {
        {QStringLiteral("name"), QStringLiteral("Name"), SourceFieldType::text, true},
        {QStringLiteral("email"), QStringLiteral("Email"), SourceFieldType::email, true},
        {QStringLiteral("message"), QStringLiteral("Message"), SourceFieldType::textarea, false},
    };
    form.refs = formRefs(form.fields);
    return form;
}

QStringList formRefs(const QList<SourceFormField>& fields)
{
    QStringList refs;
    for (const SourceFormField& field : fields) {
        if (field.type == SourceFieldType::email)
            refs.append(QStringLiteral("email:{body.") + field.key + QLatin1Char('}'));
    }
    return refs;
}

QString fieldKeyFor(const QString& label, const QStringList& taken)
{
    static const QRegularExpression others(QStringLiteral("[^a-z0-9]+"));
    static const QRegularExpression leading(QStringLiteral("^[^a-z]+"));
    static const QRegularExpression trailing(QStringLiteral("_+$"));
    QString key = label.toLower();
    key.replace(others, QStringLiteral("_"));
    key.remove(leading);
    key.remove(trailing);
    if (key.size() > kFormFieldKeyMaxLength)
        key.truncate(kFormFieldKeyMaxLength);
    if (key.isEmpty())
        key = QStringLiteral("field");
    if (!taken.contains(key))
        return key;
    for (int n = 2;; ++n) {
        const QString suffix = QLatin1Char('_') + QString::number(n);
        const QString candidate = key.left(kFormFieldKeyMaxLength - suffix.size()) + suffix;
        if (!taken.contains(candidate))
            return candidate;
    }
}

std::optional<SourceFormSettings> normalizeForm(const SourceFormSettings& form)
{
    const QString title = form.title.trimmed();
    if (title.isEmpty() || form.fields.isEmpty() || form.fields.size() > kFormMaxFields)
        return std::nullopt;
    QList<SourceFormField> fields;
    QStringList keys;
    for (const SourceFormField& field : form.fields) {
        const QString label = field.label.trimmed();
        if (label.isEmpty())
            return std::nullopt;
        const QString key = fieldKeyFor(label, keys);
        keys.append(key);
        fields.append(field.copyWith(key, label));
    }
    SourceFormSettings cleaned = form;
    cleaned.title = title;
    cleaned.refs = formRefs(fields);
    cleaned.fields = std::move(fields);
    return cleaned;
}

std::optional<QString> publicFormPath(const std::optional<QString>& formUrl)
{
    if (!formUrl || formUrl->isEmpty())
        return std::nullopt;
    const QUrl url(*formUrl, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    static const QRegularExpression formPath(QStringLiteral("/forms/([^/]+)/([^/]+)/?$"));
    const QRegularExpressionMatch match = formPath.match(url.path(QUrl::FullyEncoded));
    if (!match.hasMatch())
        return std::nullopt;
    return QStringLiteral("/f/") + match.captured(1) + QLatin1Char('/') + match.captured(2);
}

std::optional<QString> publicFormLink(const std::optional<QString>& formUrl, const QString& webBaseUrl)
{
    const std::optional<QString> path = publicFormPath(formUrl);
    if (!path)
        return std::nullopt;
    QString base = webBaseUrl;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + *path;
}

bool managesWorkspaceChannels(bool hasActiveWorkspace, bool isActiveTeamAdmin, bool isWorkspaceRoom)
{
    return hasActiveWorkspace && isActiveTeamAdmin && isWorkspaceRoom;
}

SlackChannelRowMode slackChannelRowMode(bool mirrorsChannel, bool managesChannels, bool isRoomMember,
                                        bool slackConnected)
{
    if (mirrorsChannel)
        return managesChannels ? SlackChannelRowMode::stoppable : SlackChannelRowMode::named;
    return managesChannels && isRoomMember && slackConnected ? SlackChannelRowMode::connectable
                                                             : SlackChannelRowMode::hidden;
}

} // namespace tolvik
