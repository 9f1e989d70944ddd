#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QDebug;

namespace tolvik {

enum class InternalLinkKind { Task, Document, Share, Meeting, CallInvite };

// One item of the app that a link points at.
struct InternalLinkTarget
{
    InternalLinkKind kind = InternalLinkKind::Task;
    QString id;

    bool operator==(const InternalLinkTarget&) const = default;
};

size_t qHash(const InternalLinkTarget& target, size_t seed = 0) noexcept;
QDebug operator<<(QDebug debug, const InternalLinkTarget& target);
QString internalLinkKindName(InternalLinkKind kind);

// The product's own web hosts: each domain bare and with "www.".
QStringList productWebHosts();
// The hosts the app's pages live on: each domain bare, "www." and "app.",
// plus the loopback host.
QStringList productAppHosts();
bool isInternalAppHost(const QString& host);

// Recognising links to the app's items.
std::optional<InternalLinkTarget> parseInternalLink(const QString& text);
// Distinct targets of the web addresses in a text, first five, in order.
QList<InternalLinkTarget> findInternalLinks(const QString& text);
// The target when the whole text is one reference to an item.
std::optional<InternalLinkTarget> soleInternalReference(const QString& text);
// The first task or document mention atom ("@[task:<id>:<label>]") of a text.
std::optional<InternalLinkTarget> parseMentionInternalLink(const QString& text);

// Decoded non-empty path segments / query parameters of an address; nothing
// when the address or that part of it cannot be read.
std::optional<QStringList> linkSegments(const QString& address);
std::optional<QHash<QString, QString>> linkQuery(const QString& address);

// Router locations.
QString taskRoute(const QString& id, const QString& rest = {});
QString documentRoute(const QString& id, const QString& rest = {});
// base + "/" + the code as one path segment ("." and ".." can never climb).
QString codeRoute(const QString& base, const QString& code);
// The location of a "task:" / "doc:" / "document:" reference.
std::optional<QString> bodyLinkRoute(const QString& text);
// The id of a reference with its escapes decoded; tolerant of stray "%" and
// of characters outside ASCII. Undecodable text comes back as it was.
QString decodedLinkId(const QString& raw);
std::optional<QString> decodedPart(const QString& text);
QString enrollRoute(const QString& code);
// A link to a chat: "/chats/" + the room id, or "/chats" for an empty id.
QString chatLinkLocation(const QString& roomId);
std::optional<QString> enrollmentCodeFromLink(const QString& text);
std::optional<QString> terminalIdFromLink(const QString& text);
QString agentSettingsLocation(const QString& agentId);
// A "brisko://share..." or "tolvik://share..." hand-over of shared content.
bool isShareHandoffLink(const QString& address);

} // namespace tolvik
