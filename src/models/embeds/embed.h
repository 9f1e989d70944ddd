#pragma once

#include "core/chat/embed_room_table.h"
#include "models/documents/document_text_copy.h"
#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QDebug;

namespace tolvik {

class EmbedChanges;

enum class EmbedStatus { active, disabled };

// Only the exact "disabled" is disabled.
EmbedStatus parseEmbedStatus(const Json* value);
QString embedStatusName(EmbedStatus status);

// A code snippet to paste into the site.
struct EmbedSnippet
{
    QString key;
    QString label;
    QString fileName;
    QString text;

    static EmbedSnippet fromJson(const Json& json);
    Json toJson() const;
};

// The managed mail address linked to an embed.
struct EmbedMailAddress
{
    QString id;
    QString address;
    QString status;
    std::optional<QString> displayName;

    // Throws RecordFormatError when "display_name" is neither text nor null.
    static EmbedMailAddress fromJson(const Json& json);
    Json toJson() const;
    bool isActive() const { return status == QLatin1String("active"); }
};

// The tool server connection linked to an embed.
struct EmbedMcpConnection
{
    QString id;
    QString serverName;
    QString status;

    static EmbedMcpConnection fromJson(const Json& json);
    Json toJson() const;
};

// A website embed: the assistant's chat box on a company's site.
struct Embed
{
    QString id;
    QString teamId;
    QString name;
    QString actorId;
    EmbedStatus status = EmbedStatus::active;
    QStringList allowedOrigins;
    bool hasSecret = false;
    qint64 secretVersion = 0;
    std::optional<QString> previousSecretExpiresAt;
    std::optional<QString> assistantName;
    std::optional<QString> avatarUrl;
    std::optional<QString> accentColor;
    std::optional<QString> welcomeMessage;
    QStringList suggestedQuestions;
    std::optional<QString> teamLabel;
    std::optional<EmbedRoomTable> roomTable;
    std::optional<QString> productName;
    std::optional<QString> mcpConnectionId;
    std::optional<EmbedMcpConnection> mcpConnection;
    std::optional<QString> mailAddressId;
    std::optional<EmbedMailAddress> mailAddress;
    std::optional<QString> instructionsDocId;
    QStringList adminRoles;
    std::optional<double> monthlyCapInr; // rupees
    std::optional<double> personMonthlyCapInr;
    std::optional<qint64> personDailyAnswers;
    QList<EmbedSnippet> snippets;
    QString createdAt;
    QString updatedAt;

    // Throws RecordFormatError when a value has the wrong kind.
    static Embed fromJson(const Json& json);
    // All 29 keys, null for a missing value.
    Json toJson() const;

    // For each argument: not given keeps the value; hasSecret given as none
    // keeps it too, the texts given as none are cleared.
    struct CopyArgs
    {
        std::optional<std::optional<bool>> hasSecret;
        std::optional<std::optional<QString>> previousSecretExpiresAt;
        std::optional<std::optional<QString>> instructionsDocId;
    };
    Embed copyWith(const CopyArgs& args) const;

    // The edit applied at once, before the backend answers.
    Embed applying(const EmbedChanges& changes) const;
    // The edit taken back after a failed write; keys changed again since keep
    // their newer value.
    Embed undoing(const EmbedChanges& changes, const Embed& before) const;

    std::optional<Instant> previousSecretUntil() const;
};

// An embed's instructions page.
struct EmbedInstructions final : public DocumentTextCopy
{
    QString embedId;
    std::optional<QString> documentId;
    std::optional<QString> title;
    std::optional<QString> content;
    std::optional<QString> contentSha256;
    bool trashed = false;

    // Throws RecordFormatError when a text field holds another kind of value.
    static EmbedInstructions fromJson(const Json& json);
    Json toJson() const;

    std::optional<QString> textDocumentId() const override { return documentId; }
    std::optional<QString> textTitle() const override { return title; }
    std::optional<QString> textContent() const override { return content; }
    std::optional<QString> textContentSha256() const override { return contentSha256; }
    bool textTrashed() const override { return trashed; }
};

// The answer of revealing the site secret. Has no JSON form and its text
// form never holds the secret, so it cannot end up in a log or a cache.
class EmbedSecret
{
public:
    // Throws RecordFormatError when "embed" is missing or not a map.
    static EmbedSecret fromJson(const Json& json);

    const Embed& embed() const { return _embed; }
    const QString& secret() const { return _secret; }
    // "EmbedSecret(<embed id>)".
    QString toString() const;

private:
    EmbedSecret(Embed embed, QString secret) : _embed(std::move(embed)), _secret(std::move(secret)) {}
    Embed _embed;
    QString _secret;
};

QDebug operator<<(QDebug debug, const EmbedSecret& secret);

} // namespace tolvik
