#pragma once

#include "utils/json/json_fwd.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// Marketplace catalog records. fromJson throws RecordFormatError when a text
// field holds another type, a list field holds a non-list, or the value is not
// an object. Equality compares every field (the connectors state tells a
// real change from a reload of the same records).

// How deeply a tool is built in.
enum class ToolIntegration { native, connector, listing };

QString toolIntegrationWire(ToolIntegration integration);
QString toolIntegrationLabel(ToolIntegration integration);
QString toolIntegrationDescription(ToolIntegration integration);
// The member with that wire text; anything else, or none, is `listing`.
ToolIntegration toolIntegrationFromString(const std::optional<QString>& text);

// Who a price or a connection is for.
enum class ToolScope { user, team };

QString toolScopeWire(ToolScope scope);

// The price of a tool for one scope.
struct ToolOffer
{
    ToolScope scope = ToolScope::user;
    qint64 amount = 0;
    std::optional<QString> currency;

    // None for an inactive offer ("is_active" false) or an unknown scope.
    static std::optional<ToolOffer> fromJson(const Json& json);
    Json toJson() const; // "scope", "amount", "currency"
    // "Free", or the amount, a blank and the currency (or "credits").
    QString label() const;
    bool operator==(const ToolOffer&) const = default;
};

// One input of a connection form.
struct ConnectionField
{
    QString name;
    QString label; // the name when absent
    QString type = QStringLiteral("text");
    std::optional<QString> help;

    static ConnectionField fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const ConnectionField&) const = default;
};

// One way to connect a tool.
struct ConnectionMethod
{
    QString kind; // "http": called from the app; "cli": a client on the computer
    QString key;
    std::optional<QString> label;
    QList<ConnectionField> credentialFields;
    QList<ConnectionField> configFields;

    // What a filled form sends, by field name; a field the form has no value for is left out. Secrets
    // go as typed (a key may carry meaningful spaces); config values (addresses and the like)
    // trimmed.
    Json credentialsFrom(const QHash<QString, QString>& typed) const;
    Json configFrom(const QHash<QString, QString>& typed) const;

    static ConnectionMethod fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const ConnectionMethod&) const = default;
};

// One catalog tool.
struct StoreTool
{
    QString id;
    QString slug; // connector id "tool:<slug>"
    QString name;
    std::optional<QString> vendor;
    QString tagline;
    QString longDescription;
    std::optional<QString> category;
    ToolIntegration integration = ToolIntegration::listing;
    QString authType = QStringLiteral("none");
    bool comingSoon = false;
    std::optional<QString> websiteUrl;
    std::optional<QString> docsUrl;
    QList<ToolOffer> offers;
    QStringList provides;
    QList<ConnectionMethod> connectionMethods;

    static StoreTool fromJson(const Json& json);
    Json toJson() const;
    std::optional<ToolOffer> offerFor(ToolScope scope) const;
    // "OAuth", "API key", "Connection string" or "None required".
    QString authTypeLabel() const;
    bool operator==(const StoreTool&) const = default;

    // Out of line: copying and destroying one was compiled again in every unit that did.
    StoreTool();
    StoreTool(const StoreTool&);
    StoreTool(StoreTool&&) noexcept;
    StoreTool& operator=(const StoreTool&);
    StoreTool& operator=(StoreTool&&) noexcept;
    ~StoreTool();
};

// One connection the user or workspace made to a tool.
struct ToolConnection
{
    QString id;
    QString displayName;
    QString method = QStringLiteral("api"); // "cli": a command-line connection
    QString status = QStringLiteral("pending");
    std::optional<QString> lastErrorCode;
    ToolScope scope = ToolScope::user;
    std::optional<QString> toolSlug;
    bool usable = true;

    static ToolConnection fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const ToolConnection&) const = default;

    // Out of line: copying and destroying one was compiled again in every unit that did.
    ToolConnection();
    ToolConnection(const ToolConnection&);
    ToolConnection(ToolConnection&&) noexcept;
    ToolConnection& operator=(const ToolConnection&);
    ToolConnection& operator=(ToolConnection&&) noexcept;
    ~ToolConnection();
};

} // namespace tolvik
