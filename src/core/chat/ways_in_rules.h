#pragma once

#include "utils/json/json_fwd.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// What an inbound event source of a room is. Never sent: derived from the
// source's slug and settings (sourceKindFor).
enum class SourceKind { webhook, form, github };

// What the channel-mirroring row shows.
enum class SlackChannelRowMode { hidden, connectable, stoppable, named };

// The type of a form field; the wire form is the member's name.
enum class SourceFieldType { text, email, url, textarea };

QString sourceFieldTypeWire(SourceFieldType type);
// "Short text", "Email", "Link", "Long text".
QString sourceFieldTypeLabel(SourceFieldType type);
// The member whose wire name equals the value; anything else (a missing value
// included, and other letter case) is `text`.
SourceFieldType parseSourceFieldType(const Json& value);
SourceFieldType parseSourceFieldType(const Json* value);

// One field of a source's form.
struct SourceFormField
{
    QString key;   // the field's key in a submitted response
    QString label; // the question shown to the person filling the form
    SourceFieldType type = SourceFieldType::text;
    bool required = false;

    SourceFormField copyWith(std::optional<QString> key = std::nullopt, std::optional<QString> label = std::nullopt,
                             std::optional<SourceFieldType> type = std::nullopt,
                             std::optional<bool> required = std::nullopt) const;
    Json toJson() const;
    // An object whose "key" and "label" are texts; anything else gives none.
    static std::optional<SourceFormField> tryParse(const Json& value);
    bool operator==(const SourceFormField&) const = default;
};

// The form of a form source, kept by the server under the settings' "form".
struct SourceFormSettings
{
    QString title;
    std::optional<QString> description;
    QList<SourceFormField> fields;
    QStringList refs; // the form's mail references (formRefs)
    std::optional<QString> eventName;

    // "title", "description" (when present), "fields", "refs", "event_name" (when present).
    Json toJson() const;
    // An object whose "title" is a text and "fields" a list; anything else
    // gives none. Never throws: an optional value of the wrong type (also a
    // "refs" that is not a list) reads as absent, so one odd source cannot
    // break the rows of every other.
    static std::optional<SourceFormSettings> tryParse(const Json& value);
    bool operator==(const SourceFormSettings&) const = default;
};

inline constexpr int kFormMaxFields = 30;
inline constexpr int kFormFieldKeyMaxLength = 41;
inline constexpr int kFormTitleMaxLength = 200;
inline constexpr int kFormLabelMaxLength = 120;

// "github" wins whatever the settings hold; then a "form" entry that is not
// null, or a "form-" slug, makes a form; everything else is a webhook.
SourceKind sourceKindFor(const QString& slug, const Json& settings);

// "form-" or "hook-" and 8 characters of [0-9a-z] from the system's secure generator.
QString newSourceSlug(SourceKind kind);

// A new form: the title, Name, Email and Message fields and their refs.
SourceFormSettings defaultFormSettings(const QString& title);

// "email:{body.<key>}" for every email field, in order.
QStringList formRefs(const QList<SourceFormField>& fields);

// A key made from the label that is not among `taken`.
QString fieldKeyFor(const QString& label, const QStringList& taken);

// The form as it is saved: trimmed title and labels, keys made afresh from the
// labels, refs made afresh; none when the title or a label is blank or the
// number of fields is not 1 to 30.
std::optional<SourceFormSettings> normalizeForm(const SourceFormSettings& form);

// "/f/<a>/<b>" from a form address whose path ends in "/forms/<a>/<b>" (and
// an optional "/"); none otherwise.
std::optional<QString> publicFormPath(const std::optional<QString>& formUrl);
// The product's web address, without trailing "/", followed by the public path.
std::optional<QString> publicFormLink(const std::optional<QString>& formUrl, const QString& webBaseUrl);

// The user manages the room's workspace channels when a workspace is active,
// the user administers its team and the room is one of that workspace's rooms.
bool managesWorkspaceChannels(bool hasActiveWorkspace, bool isActiveTeamAdmin, bool isWorkspaceRoom);
SlackChannelRowMode slackChannelRowMode(bool mirrorsChannel, bool managesChannels, bool isRoomMember,
                                        bool slackConnected);

} // namespace tolvik
