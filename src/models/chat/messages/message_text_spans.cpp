#include "models/chat/messages/message_text_spans.h"

#include "core/chat/entity_mention.h"
#include "core/chat/mention_tokens.h"
#include "core/formatting/message_formatting.h"
#include "core/text/link_recognition.h"
#include "models/chat/composer/message_attachments.h"

#include <QTextBoundaryFinder>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace tolvik {

namespace {

const QRegularExpression& spanUserTokenRegex()
{
    static const QRegularExpression regex(QStringLiteral(R"(@\[(user|agent):([^:\]]+):([^\]]+)\])"));
    return regex;
}

const QRegularExpression& spanParagraphBreakRegex()
{
    static const QRegularExpression regex(QStringLiteral(R"(\n\s*\n)"));
    return regex;
}

const QRegularExpression& spanDocumentLinkRegex()
{
    static const QRegularExpression regex(QStringLiteral(R"(\[([^\]]+)\]\(document:([^\)]+)\))"));
    return regex;
}

const QRegularExpression& spanTaskLinkRegex()
{
    static const QRegularExpression regex(QStringLiteral(R"(\[([^\]]+)\]\(task:([^\)]+)\))"));
    return regex;
}

const QRegularExpression& spanMarkdownWebLinkRegex()
{
    static const QRegularExpression regex(
        QStringLiteral(R"(\[([^\[\]]*)\]\((https?:\/\/[^()\s]+|mailto:[^()\s]+)\))"));
    return regex;
}

const QRegularExpression& spanMarkdownMentionTokenRegex()
{
    static const QRegularExpression regex(
        QStringLiteral(R"(@\[(user|agent|task|subtask|document|doc|paragraph|para):([^:\]]+)(?::([^\]]+))?\])"));
    return regex;
}

// ASCII word characters, as the rest of the text rules.
bool spanIsWordChar(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_');
}

struct SpanRange
{
    qsizetype start = 0;
    qsizetype end = 0;
};

// The characters of one text already claimed by a token, marked one by one:
// checking a range costs its length, never the number of claims before it.
class SpanClaims
{
public:
    explicit SpanClaims(qsizetype size) : _claimed(std::size_t(std::max<qsizetype>(size, 0)), false) {}

    bool overlaps(SpanRange range) const
    {
        const qsizetype size = qsizetype(_claimed.size());
        if (range.start >= range.end) // empty: only strictly inside a claim
            return range.start > 0 && range.start < size && _claimed[std::size_t(range.start - 1)] &&
                   _claimed[std::size_t(range.start)];
        for (qsizetype i = std::max<qsizetype>(range.start, 0); i < std::min(range.end, size); ++i)
            if (_claimed[std::size_t(i)])
                return true;
        return false;
    }

    void claim(SpanRange range)
    {
        const qsizetype size = qsizetype(_claimed.size());
        for (qsizetype i = std::max<qsizetype>(range.start, 0); i < std::min(range.end, size); ++i)
            _claimed[std::size_t(i)] = true;
    }

private:
    std::vector<bool> _claimed;
};

enum class SpanMatchKind { username, broadcast, group, entity };

struct SpanMatch
{
    qsizetype start = 0;
    qsizetype end = 0;
    SpanMatchKind kind = SpanMatchKind::username;
    std::optional<EntityMention> entity;
    QString label;
    std::optional<QString> userId;
    std::optional<QString> displayText;
};

MessageSpan spanPlain(const QString& text)
{
    MessageSpan span;
    span.text = text;
    return span;
}

MessageSpan spanGap()
{
    MessageSpan span;
    span.text = QStringLiteral("\n\n");
    span.kind = MessageSpanKind::gap;
    return span;
}

QString spanHostWithoutWww(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    QString host = parsed.isValid() ? parsed.host() : QString();
    if (host.isEmpty())
        return url;
    if (host.startsWith(QLatin1String("www.")))
        host.remove(0, 4);
    return host;
}

QString spanResourceType(const InternalLinkTarget& target)
{
    return target.kind == InternalLinkKind::Task ? QStringLiteral("task") : QStringLiteral("document");
}

bool spanLocked(const MessageTextContext& context, const InternalLinkTarget& target)
{
    return context.isLocked && context.isLocked(target);
}

// A task or document reference that opens the item and previews it.
MessageSpan spanItemReference(const QString& text, MessageSpanKind kind, const InternalLinkTarget& target,
                              const QString& key)
{
    MessageSpan span;
    span.text = text;
    span.kind = kind;
    span.tap.kind = target.kind == InternalLinkKind::Task ? MessageTapKind::openTask : MessageTapKind::openDocument;
    span.tap.value = target.id;
    span.key = key;
    span.preview = target;
    return span;
}

// E-mail addresses and bare domains inside the plain spans.
MessageSpans spanApplyBareDomainLinks(MessageSpans spans)
{
    // Most spans hold neither: those go through as they are, not copied.
    const auto mayHold = [](const MessageSpan& span) {
        return span.kind == MessageSpanKind::plain && !span.hasTap() && !span.text.isEmpty() &&
               (span.text.contains(QLatin1Char('@')) || span.text.contains(QLatin1Char('.')));
    };
    if (std::none_of(spans.cbegin(), spans.cend(), mayHold))
        return spans;
    MessageSpans out;
    out.reserve(spans.size());
    for (MessageSpan& span : spans) {
        if (!mayHold(span)) {
            out.push_back(std::move(span));
            continue;
        }
        const std::vector<EmailSpan> emails = extractEmailSpans(span.text);
        std::vector<TextSpan> excluded;
        for (const EmailSpan& email : emails)
            excluded.push_back({email.start, email.end});
        const std::vector<UrlSpan> domains = extractBareDomainSpans(span.text, excluded);
        if (emails.empty() && domains.empty()) {
            out.push_back(std::move(span));
            continue;
        }
        struct Found
        {
            qsizetype start;
            qsizetype end;
            bool email;
            QString value;
        };
        std::vector<Found> found;
        for (const EmailSpan& email : emails)
            found.push_back({email.start, email.end, true, email.email});
        for (const UrlSpan& domain : domains)
            found.push_back({domain.start, domain.end, false, domain.url});
        std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.start < b.start; });
        qsizetype cursor = 0;
        for (const Found& match : found) {
            if (match.start < cursor)
                continue;
            if (match.start > cursor) {
                MessageSpan before = span;
                before.text = span.text.mid(cursor, match.start - cursor);
                out.push_back(before);
            }
            MessageSpan link = span;
            link.text = span.text.mid(match.start, match.end - match.start);
            link.kind = MessageSpanKind::webLink;
            link.underline = true;
            link.tap.kind = match.email ? MessageTapKind::email : MessageTapKind::bareDomain;
            link.tap.value = match.value;
            link.key = (match.email ? QStringLiteral("email:") : QStringLiteral("bare:")) + match.value;
            out.push_back(link);
            cursor = match.end;
        }
        if (cursor < span.text.size()) {
            MessageSpan after = span;
            after.text = span.text.mid(cursor);
            out.push_back(after);
        }
    }
    return out;
}

// Markdown, task and document links and raw addresses, then bare domains.
MessageSpans spanLinkifyUrls(const QString& text, const MessageTextContext& context)
{
    enum class LinkKind { document, task, markdownWeb, url };
    struct Found
    {
        qsizetype start;
        qsizetype end;
        LinkKind kind;
        QString label;
        QString value;
    };
    const bool bracketedLinks = text.contains(QLatin1String("]("));
    const bool addresses = text.contains(QLatin1String("://"));
    // Each pattern holds a literal the text must have; most pieces of a long text have neither.
    if (!bracketedLinks && !addresses)
        return spanApplyBareDomainLinks(text.isEmpty() ? MessageSpans() : MessageSpans{spanPlain(text)});
    std::vector<Found> found;
    const auto collect = [&](const QRegularExpression& regex, LinkKind kind) {
        for (auto it = regex.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            found.push_back({m.capturedStart(), m.capturedEnd(), kind, m.captured(1), m.captured(2)});
        }
    };
    if (bracketedLinks) {
        collect(spanDocumentLinkRegex(), LinkKind::document);
        collect(spanTaskLinkRegex(), LinkKind::task);
        collect(spanMarkdownWebLinkRegex(), LinkKind::markdownWeb);
    }
    // Addresses inside a bracketed link are its own: by start, with the furthest end so far,
    // one search tells whether any bracketed link holds an address.
    std::vector<Found> bracketed = found;
    std::stable_sort(bracketed.begin(), bracketed.end(), [](const Found& a, const Found& b) { return a.start < b.start; });
    std::vector<qsizetype> furthestEnd;
    furthestEnd.reserve(bracketed.size());
    for (const Found& f : bracketed)
        furthestEnd.push_back(std::max(f.end, furthestEnd.empty() ? f.end : furthestEnd.back()));
    if (addresses) {
        for (auto it = messageUrlRegex().globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const auto after = std::upper_bound(bracketed.begin(), bracketed.end(), m.capturedStart(),
                                                [](qsizetype start, const Found& f) { return start < f.start; });
            const bool inside = after != bracketed.begin() &&
                                furthestEnd[std::size_t(after - bracketed.begin() - 1)] >= m.capturedEnd();
            if (!inside)
                found.push_back({m.capturedStart(), m.capturedEnd(), LinkKind::url, {}, m.captured(1)});
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.start < b.start; });

    MessageSpans spans;
    qsizetype cursor = 0;
    for (const Found& match : found) {
        if (match.start < cursor)
            continue; // overlaps a link already drawn
        if (match.start > cursor)
            spans.push_back(spanPlain(text.mid(cursor, match.start - cursor)));
        switch (match.kind) {
        case LinkKind::document:
        case LinkKind::task: {
            const bool isTask = match.kind == LinkKind::task;
            const InternalLinkTarget target{isTask ? InternalLinkKind::Task : InternalLinkKind::Document,
                                            decodedLinkId(match.value)};
            if (spanLocked(context, target)) {
                spans.append(lockedMentionSpans(target, match.label));
            } else {
                MessageSpan span = spanItemReference(
                    match.label, MessageSpanKind::itemLink, target,
                    (isTask ? QStringLiteral("task-mention:") : QStringLiteral("doc-mention:")) + match.value);
                span.underline = true;
                spans.push_back(span);
            }
            break;
        }
        case LinkKind::markdownWeb: {
            MessageSpan span;
            span.text = match.label.isEmpty() ? match.value : match.label;
            span.kind = MessageSpanKind::markdownWebLink;
            span.underline = true;
            span.tap = {MessageTapKind::markdownWebLink, match.value, {}};
            span.key = QStringLiteral("web:") + match.value;
            spans.push_back(span);
            break;
        }
        case LinkKind::url: {
            MessageSpan span;
            span.text = spanHostWithoutWww(match.value);
            span.kind = MessageSpanKind::webLink;
            span.underline = true;
            span.copyHighlight = context.highlightLinksForCopy;
            span.tap = {MessageTapKind::webLink, match.value, {}};
            span.key = QStringLiteral("url:") + match.value;
            spans.push_back(span);
            break;
        }
        }
        cursor = match.end;
    }
    if (cursor < text.size())
        spans.push_back(spanPlain(text.mid(cursor)));
    return spanApplyBareDomainLinks(std::move(spans));
}

QString spanUnescapeGroupLabel(QString label)
{
    label.replace(QLatin1String("\\]"), QLatin1String("]"));
    label.replace(QLatin1String("\\:"), QLatin1String(":"));
    label.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    return label;
}

QString spanEntityMarker(EntityType type)
{
    switch (type) {
    case EntityType::task: return QStringLiteral("📌");
    case EntityType::subtask: return QStringLiteral("✅");
    case EntityType::document: return QStringLiteral("📄");
    case EntityType::paragraph: return QStringLiteral("¶");
    }
    return {};
}

MessageSpans spanRenderMatch(const QString& text, const SpanMatch& match, const MessageTextContext& context)
{
    if (match.kind == SpanMatchKind::entity && match.entity) {
        const EntityMention& entity = *match.entity;
        const QString title = entity.title.value_or(entity.entityId);
        if (entity.type == EntityType::paragraph) {
            MessageSpan span;
            span.text = spanEntityMarker(entity.type) + QLatin1Char(' ') + title;
            span.kind = MessageSpanKind::entityChip;
            span.bold = true;
            span.underline = true;
            span.tap = {MessageTapKind::openDocument, entity.entityId, {}};
            span.key = QStringLiteral("entity:") + entity.entityId;
            return {span};
        }
        const bool isTask = entity.type == EntityType::task || entity.type == EntityType::subtask;
        const InternalLinkTarget target{isTask ? InternalLinkKind::Task : InternalLinkKind::Document, entity.entityId};
        if (spanLocked(context, target))
            return lockedMentionSpans(target, title);
        MessageSpan span = spanItemReference(spanEntityMarker(entity.type) + QLatin1Char(' ') + title,
                                             MessageSpanKind::entityChip, target,
                                             QStringLiteral("entity-mention:") + entity.entityId);
        span.bold = true;
        span.underline = true;
        return {span};
    }
    MessageSpan span;
    span.text = match.displayText.value_or(text.mid(match.start, match.end - match.start));
    span.kind = MessageSpanKind::mentionChip;
    if (match.kind == SpanMatchKind::username) {
        span.key = QStringLiteral("mention:") + match.label + QLatin1Char(':') +
                   (match.userId ? *match.userId : QStringLiteral("null"));
        if (match.userId)
            span.tap = {MessageTapKind::contactSheet, *match.userId, {}};
        else
            span.tap = {MessageTapKind::mentionTap, match.label, {}};
    }
    return {span};
}

// Tokens, names and at-words, each claiming its range; the rest is linked.
MessageSpans spanBuildAll(const QString& text, const MessageTextContext& context,
                          std::optional<qsizetype> contentOffset)
{
    QList<SpanMatch> matches;
    SpanClaims claimed(text.size());
    // Every token starts "@[", every at-word "@": the patterns run only over texts that have them.
    const bool mayHoldTokens = text.contains(QLatin1String("@["));
    const bool mayHoldAt = mayHoldTokens || text.contains(QLatin1Char('@'));

    // Each token pattern made into an iterator finds its first match at once: none is made for a
    // text without tokens.
    if (mayHoldTokens) {
        for (const EntityMention& entity : EntityMentionParser::parse(text)) {
            SpanMatch match;
            match.start = entity.start;
            match.end = entity.end;
            match.kind = SpanMatchKind::entity;
            match.entity = entity;
            matches.push_back(match);
        }
        for (auto it = spanUserTokenRegex().globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const QString kind = m.captured(1);
            const QString id = m.captured(2);
            const QString label = m.captured(3);
            const QString name = context.tokenName ? context.tokenName(id, kind, label) : label;
            matches.push_back({m.capturedStart(), m.capturedEnd(), SpanMatchKind::username, std::nullopt, label, id,
                               QStringLiteral("@") + name});
        }
        for (auto it = broadcastMentionTokenRegex().globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const QString word = m.captured(1).toLower();
            matches.push_back({m.capturedStart(), m.capturedEnd(), SpanMatchKind::broadcast, std::nullopt, word,
                               std::nullopt, QStringLiteral("@") + word});
        }
        for (auto it = groupMentionTokenRegex().globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            matches.push_back({m.capturedStart(), m.capturedEnd(), SpanMatchKind::group, std::nullopt, m.captured(2),
                               std::nullopt, QStringLiteral("@") + spanUnescapeGroupLabel(m.captured(2))});
        }
    }
    for (const SpanMatch& match : matches)
        claimed.claim({match.start, match.end});
    for (const EmailSpan& email : extractEmailSpans(text))
        claimed.claim({email.start, email.end});

    if (context.isEventNote) {
        qsizetype at = 0;
        for (const EventNoteRun& run : context.eventNoteRuns) {
            // Runs cut from another text than this one name nobody here.
            if (QStringView(text).mid(at, run.text.size()) != run.text)
                break;
            const SpanRange range{at, at + run.text.size()};
            at = range.end;
            if (!run.personId || claimed.overlaps(range))
                continue;
            matches.push_back({range.start, range.end, SpanMatchKind::username, std::nullopt, run.text, run.personId,
                               run.text});
            claimed.claim(range);
        }
    }

    // Names typed after "@", longest first so "Ann Lee" wins over "Ann"; listed at the first "@"
    // that is not a token's, as most texts have none.
    QHash<QString, QString> idByName;
    QStringList candidates;
    bool listed = false;
    const auto listNames = [&] {
        QStringList names;
        for (const auto& [name, id] : context.participants) {
            idByName.insert(name.toLower(), id);
            names.push_back(name);
        }
        names.push_back(QStringLiteral("Wendo AI"));
        names.push_back(context.currentUserName);
        for (const QString& name : names)
            if (!name.trimmed().isEmpty() && !candidates.contains(name))
                candidates.push_back(name);
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const QString& a, const QString& b) { return a.size() > b.size(); });
        listed = true;
    };
    for (qsizetype pos = mayHoldAt ? 0 : text.size(); pos < text.size(); ++pos) {
        if (text.at(pos) != QLatin1Char('@') || claimed.overlaps({pos, pos + 1}))
            continue;
        if (!listed)
            listNames();
        for (const QString& name : candidates) {
            const qsizetype end = pos + 1 + name.size();
            if (end > text.size() || QStringView(text).mid(pos + 1, name.size()).compare(name, Qt::CaseInsensitive) != 0)
                continue;
            if (end < text.size() && spanIsWordChar(text.at(end)))
                continue;
            SpanMatch match{pos, end, SpanMatchKind::username, std::nullopt, name, std::nullopt, std::nullopt};
            if (const auto id = idByName.constFind(name.toLower()); id != idByName.constEnd())
                match.userId = *id;
            matches.push_back(match);
            claimed.claim({pos, end});
            pos = end - 1;
            break;
        }
    }

    // Mention entries count in the whole content: moved to this text, clipped
    // to it, and dropped when they fall outside it.
    if (contentOffset) {
        for (const MessageMention& mention : context.mentions) {
            const qsizetype start = std::max<qsizetype>(mention.start() - *contentOffset, 0);
            const qsizetype end = std::min<qsizetype>(mention.end() - *contentOffset, text.size());
            if (start >= end || claimed.overlaps({start, end}))
                continue;
            matches.push_back(
                {start, end, SpanMatchKind::username, std::nullopt, mention.username(), mention.userId(), std::nullopt});
            claimed.claim({start, end});
        }
    }

    for (auto it = mayHoldAt ? messageAtWordRegex().globalMatch(text) : QRegularExpressionMatchIterator(); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const SpanRange range{m.capturedStart(), m.capturedEnd()};
        if (claimed.overlaps(range))
            continue;
        matches.push_back(
            {range.start, range.end, SpanMatchKind::username, std::nullopt, m.captured(1), std::nullopt, std::nullopt});
        claimed.claim(range);
    }

    std::stable_sort(matches.begin(), matches.end(),
                     [](const SpanMatch& a, const SpanMatch& b) { return a.start < b.start; });
    MessageSpans spans;
    qsizetype cursor = 0;
    for (const SpanMatch& match : matches) {
        if (match.start < cursor)
            continue; // tokens of different kinds never share characters; be safe anyway
        if (match.start > cursor)
            spans.append(spanLinkifyUrls(text.mid(cursor, match.start - cursor), context));
        spans.append(spanRenderMatch(text, match, context));
        cursor = match.end;
    }
    if (cursor < text.size())
        spans.append(spanLinkifyUrls(text.mid(cursor), context));
    if (spans.isEmpty())
        spans.push_back(spanPlain(text));
    return spans;
}

// The run's look under a span's own: the span's settings win.
MessageSpan spanRestyle(MessageSpan span, const MessageRun& run, double fontScale, bool heading,
                        const std::optional<MessageSpan>& runLink)
{
    span.bold = span.bold || run.bold || heading;
    span.italic = span.italic || run.italic;
    span.strike = span.strike || run.strike;
    span.underline = span.underline || run.link.has_value();
    span.fontScale = fontScale;
    if (!span.hasTap() && runLink) {
        span.tap = runLink->tap;
        span.key = runLink->key;
        span.preview = runLink->preview;
    }
    return span;
}

double spanHeadingScale(const MessageBlock& block)
{
    if (block.kind != MessageBlockKind::heading)
        return 1.0;
    switch (block.level.value_or(0)) {
    case 1: return 1.32;
    case 2: return 1.18;
    case 3: return 1.08;
    default: return 1.0;
    }
}

bool spanIsListBlock(const MessageBlock& block)
{
    return block.kind == MessageBlockKind::bulletList || block.kind == MessageBlockKind::orderedList;
}

// The tap of a formatted or Markdown link: previews for tasks and documents.
MessageSpan spanRunLink(const QString& link, const std::optional<InternalLinkTarget>& target,
                        const QString& previewKeyPrefix)
{
    MessageSpan span;
    span.tap = {MessageTapKind::agentLink, link, {}};
    if (target) {
        span.key = previewKeyPrefix + link;
        span.preview = *target;
    } else {
        span.key = QStringLiteral("formatted:") + link;
    }
    return span;
}

// Blocks of styled runs; `tokens` runs the token and link rules inside runs.
MessageSpans spanFromBlocks(const QList<MessageBlock>& blocks, const MessageTextContext& context, bool tokens,
                            const QString& previewKeyPrefix, bool listGaps)
{
    MessageSpans spans;
    // Room for a span or two a run beside each block's gap and marker: growing a long text's
    // spans move them all each time.
    qsizetype runs = 0;
    for (const MessageBlock& block : blocks)
        runs += block.runs.size();
    spans.reserve(3 * blocks.size() + 2 * runs);
    // A long text repeats its links; what each one points at is worked out once.
    QHash<QString, std::optional<InternalLinkTarget>> targets;
    const MessageBlock* previous = nullptr;
    for (const MessageBlock& block : blocks) {
        if (previous) {
            if (spanIsListBlock(*previous) && spanIsListBlock(block)) {
                MessageSpan line;
                line.text = QStringLiteral("\n");
                line.kind = MessageSpanKind::lineBreak;
                spans.push_back(line);
            } else {
                MessageSpan gap = spanGap();
                if (listGaps && (spanIsListBlock(*previous) || spanIsListBlock(block)))
                    gap.kind = MessageSpanKind::listGap;
                spans.push_back(gap);
            }
        }
        previous = &block;
        if (block.depth > 0)
            spans.push_back(spanPlain(QString(block.depth * 4, QLatin1Char(' '))));
        if (block.marker) {
            MessageSpan marker;
            marker.text = *block.marker;
            marker.kind = MessageSpanKind::marker;
            spans.push_back(marker);
        }
        const bool heading = block.kind == MessageBlockKind::heading;
        const double scale = spanHeadingScale(block);
        for (const MessageRun& run : block.runs) {
            if (run.text.isEmpty())
                continue;
            std::optional<MessageSpan> runLink;
            if (run.link) {
                auto known = targets.constFind(*run.link);
                if (known == targets.constEnd())
                    known = targets.insert(*run.link, mentionTarget(*run.link));
                const std::optional<InternalLinkTarget> target = *known;
                if (target && spanLocked(context, *target)) {
                    spans.append(lockedMentionSpans(*target, run.text));
                    continue;
                }
                runLink = spanRunLink(*run.link, target, previewKeyPrefix);
            }
            MessageSpans inner;
            if (run.code || !tokens) {
                MessageSpan span = spanPlain(run.text);
                span.code = run.code;
                inner.push_back(span);
            } else {
                inner = unformattedMessageSpans(run.text, context, std::nullopt);
            }
            for (MessageSpan& span : inner) {
                MessageSpan styled = spanRestyle(std::move(span), run, scale, heading, runLink);
                if (runLink && styled.kind == MessageSpanKind::plain)
                    styled.kind = runLink->preview ? MessageSpanKind::itemLink : MessageSpanKind::markdownWebLink;
                spans.push_back(std::move(styled));
            }
        }
    }
    return spans;
}

} // namespace

const QRegularExpression& inlineLinkRegex()
{
    static const QRegularExpression regex(QStringLiteral(R"(\[([^\[\]]*)\]\(([^()\s]+)\))"));
    return regex;
}

const QRegularExpression& messageUrlRegex()
{
    static const QRegularExpression regex(QStringLiteral(R"((https?:\/\/[^\s]+))"),
                                          QRegularExpression::CaseInsensitiveOption);
    return regex;
}

const QRegularExpression& messageAtWordRegex()
{
    static const QRegularExpression regex(QStringLiteral(R"(\@([A-Za-z0-9_]+))"));
    return regex;
}

std::optional<InternalLinkTarget> mentionTarget(const QString& link)
{
    std::optional<InternalLinkTarget> target = parseInternalLink(link);
    if (target && (target->kind == InternalLinkKind::Task || target->kind == InternalLinkKind::Document))
        return target;
    return std::nullopt;
}

MessageSpans eventNoteSpans(const QList<EventNoteRun>& runs)
{
    MessageSpans spans;
    for (const EventNoteRun& run : runs) {
        MessageSpan span = spanPlain(run.text);
        if (run.personId) {
            span.kind = MessageSpanKind::personName;
            span.tap = {MessageTapKind::contactSheet, *run.personId, {}};
            span.key = QStringLiteral("person:") + *run.personId;
        }
        spans.push_back(span);
    }
    return spans;
}

MessageSpans lockedMentionSpans(const InternalLinkTarget& target, const QString& label)
{
    const QString type = spanResourceType(target);
    const MessageSpanTap tap{MessageTapKind::askAccess, target.id, type};
    MessageSpan icon;
    icon.text = QString(QChar(0xFFFC));
    icon.kind = MessageSpanKind::lockIcon;
    icon.key = QStringLiteral("locked-mention-") + type + QLatin1Char(':') + target.id;
    MessageSpan text;
    text.text = label;
    text.kind = MessageSpanKind::lockedLabel;
    text.bold = true;
    text.tap = tap;
    text.key = QStringLiteral("locked:") + type + QLatin1Char(':') + target.id;
    text.semanticsLabel = label + QStringLiteral(", locked");
    return {icon, text};
}

QString messageSpansText(const MessageSpans& spans)
{
    QString text;
    for (const MessageSpan& span : spans)
        text += span.text;
    return text;
}

namespace {

bool spanIsLineEnd(QChar c)
{
    return c == QLatin1Char('\n') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

bool spanIsBreak(const MessageSpan& span)
{
    return span.kind == MessageSpanKind::gap || span.kind == MessageSpanKind::listGap ||
           span.kind == MessageSpanKind::lineBreak;
}

// Spans a cut must not split: what taps or previews, and the chips drawn as one piece.
bool spanIsAtomic(const MessageSpan& span)
{
    switch (span.kind) {
    case MessageSpanKind::plain:
    case MessageSpanKind::marker: return span.hasTap() || span.preview.has_value();
    default: return true;
    }
}

// The last grapheme boundary at or before `at`.
qsizetype spanGraphemeBoundaryBefore(const QString& text, qsizetype at)
{
    if (at <= 0 || at >= text.size())
        return std::clamp<qsizetype>(at, 0, text.size());
    // Only the neighbourhood of the cut is read: a boundary is never far back.
    const qsizetype from = std::max<qsizetype>(0, at - 64);
    const QString window = text.mid(from, std::min<qsizetype>(text.size() - from, at - from + 64));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, window);
    finder.setPosition(int(at - from));
    if (finder.isAtBoundary())
        return at;
    const qsizetype previous = finder.toPreviousBoundary();
    if (previous > 0)
        return from + previous;
    // No boundary in the window (a run of combining marks): at least keep surrogate pairs whole.
    return text.at(at - 1).isHighSurrogate() ? at - 1 : at;
}

} // namespace

MessageSpansHead messageSpansHead(const MessageSpans& spans, qsizetype maxChars, int maxLines)
{
    MessageSpansHead head;
    qsizetype chars = 0;
    int lines = 1;
    for (const MessageSpan& span : spans) {
        if (spanIsBreak(span)) {
            if (++lines > maxLines) {
                head.cut = true;
                return head;
            }
            head.spans.push_back(span);
            chars += span.text.size();
            continue;
        }
        const qsizetype room = maxChars - chars;
        // Where this span would end the head: at the budget, or at the line feed that ends the last line.
        qsizetype end = std::min<qsizetype>(span.text.size(), std::max<qsizetype>(room, 0));
        int spanLines = lines;
        for (qsizetype i = 0; i < end; ++i) {
            if (spanIsLineEnd(span.text.at(i)) && ++spanLines > maxLines) {
                end = i;
                break;
            }
        }
        if (end == span.text.size()) {
            head.spans.push_back(span);
            chars += span.text.size();
            lines = spanLines;
            continue;
        }
        head.cut = true;
        if (spanIsAtomic(span)) {
            // Whole when it fits a budget of its own; a chip longer than any head is shown cut.
            if (span.text.size() <= maxChars && spanLines <= maxLines) {
                head.spans.push_back(span);
            } else if (head.spans.isEmpty() || chars == 0) {
                MessageSpan part = span;
                part.text = span.text.left(spanGraphemeBoundaryBefore(span.text, std::max<qsizetype>(end, 1)));
                if (!part.text.isEmpty())
                    head.spans.push_back(part);
            }
            return head;
        }
        const qsizetype at = spanGraphemeBoundaryBefore(span.text, end);
        if (at > 0) {
            MessageSpan part = span;
            part.text = span.text.left(at);
            head.spans.push_back(part);
        }
        return head;
    }
    return head;
}

MessageSpans unformattedMessageSpans(const QString& text, const MessageTextContext& context,
                                     std::optional<qsizetype> contentOffset)
{
    const bool tokenPath = (text.contains(QLatin1String("@[")) && text.contains(QLatin1Char(']'))) ||
                           (text.contains(QLatin1Char('[')) && text.contains(QLatin1String("](document:"))) ||
                           (text.contains(QLatin1Char('@')) && messageAtWordRegex().match(text).hasMatch()) ||
                           !context.mentions.isEmpty() || context.isEventNote;
    if (tokenPath)
        return spanBuildAll(text, context, contentOffset);
    if ((text.contains(QLatin1String("://")) && messageUrlRegex().match(text).hasMatch()) || containsBareDomain(text))
        return spanLinkifyUrls(text, context);
    return {spanPlain(text)};
}

namespace {

MessageSpans spanFormattedContent(const QString& text, const MessageTextContext& context)
{
    return spanFromBlocks(parseMessageFormatting(text), context, true, QStringLiteral("formatted-mention:"), false);
}

MessageSpans spanParagraphs(const QString& text, const MessageTextContext& context);

// How far past the head a cut is looked for: a text with no place to cut that near is taken whole.
constexpr qsizetype kSpanLeadWindow = 65536;

// The start of the first blank line at or past `from` (and before `from` + the window), or -1.
qsizetype spanBlankLineFrom(const QString& text, qsizetype from)
{
    static const QRegularExpression blank(QStringLiteral(R"(\n[ \t]*\n)"));
    const qsizetype limit = std::min<qsizetype>(text.size(), from + kSpanLeadWindow);
    const QRegularExpressionMatch m = blank.match(QStringView(text).left(limit), from);
    return m.hasMatch() ? m.capturedStart() : -1;
}

// The first white space at or past `from` (and before `from` + the window), or -1.
qsizetype spanSpaceFrom(const QString& text, qsizetype from)
{
    const qsizetype limit = std::min<qsizetype>(text.size(), from + kSpanLeadWindow);
    for (qsizetype i = from; i < limit; ++i)
        if (text.at(i).isSpace())
            return i;
    return -1;
}

// The lead's length to read for a head of `headChars`: twice the head and a margin, as tokens show shorter than written.
qsizetype spanLeadLength(qsizetype headChars)
{
    return 2 * headChars + 4096;
}

} // namespace

std::optional<MessageSpans> messageContentLeadSpans(const QString& text, const MessageTextContext& context,
                                                    qsizetype headChars)
{
    const qsizetype from = spanLeadLength(headChars);
    if (from >= text.size())
        return std::nullopt;
    // Blocks end at a blank line: what comes after changes nothing before it.
    const qsizetype blank = spanBlankLineFrom(text, from);
    if (blank >= 0) {
        const QString lead = text.left(blank);
        if (hasMessageFormatting(lead))
            return spanFormattedContent(lead, context);
    }
    // Formatting further on formats the whole text: then only the whole will do.
    if (hasMessageFormatting(text))
        return std::nullopt;
    // Paragraphs without formatting stand alone; inside one, tokens never hold white space for long.
    const qsizetype cut = blank >= 0 ? blank : spanSpaceFrom(text, from);
    if (cut < 0)
        return std::nullopt;
    return spanParagraphs(text.left(cut), context);
}

std::optional<MessageSpans> markdownBodyLeadSpans(
    const QString& prose, const MessageTextContext& context, qsizetype headChars,
    const std::function<QString(const QString& id, const QString& kind, const QString& label)>& tokenName)
{
    const qsizetype from = spanLeadLength(headChars);
    // Tokens are rewritten in a stretch past the window, so none is cut before the blank line sought.
    if (from >= prose.size())
        return std::nullopt;
    const qsizetype read = from + 2 * kSpanLeadWindow;
    const QString source = renderTokensForMarkdown(read >= prose.size() ? prose : prose.left(read), tokenName);
    const qsizetype blank = spanBlankLineFrom(source, from);
    if (blank < 0)
        return std::nullopt;
    return markdownBodySpans(source.left(blank), context);
}

MessageSpans messageContentSpans(const QString& text, const MessageTextContext& context)
{
    if (std::optional<QList<MessageBlock>> blocks = formattedMessageBlocks(text))
        return spanFromBlocks(*blocks, context, true, QStringLiteral("formatted-mention:"), false);
    return spanParagraphs(text, context);
}

namespace {

MessageSpans spanParagraphs(const QString& text, const MessageTextContext& context)
{
    MessageSpans spans;
    qsizetype from = 0;
    const auto addParagraph = [&](qsizetype start, qsizetype end) {
        if (end <= start)
            return;
        if (!spans.isEmpty())
            spans.push_back(spanGap());
        spans.append(unformattedMessageSpans(text.mid(start, end - start), context, start));
    };
    for (auto it = spanParagraphBreakRegex().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        addParagraph(from, m.capturedStart());
        from = m.capturedEnd();
    }
    addParagraph(from, text.size());
    return spans;
}

} // namespace

QString renderTokensForMarkdown(
    const QString& text,
    const std::function<QString(const QString& id, const QString& kind, const QString& label)>& tokenName)
{
    static const QRegularExpression bracket(QStringLiteral(R"([\[\]()])"));
    QString out;
    qsizetype cursor = 0;
    for (auto it = spanMarkdownMentionTokenRegex().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(cursor, m.capturedStart() - cursor);
        cursor = m.capturedEnd();
        const QString kind = m.captured(1);
        const QString id = m.captured(2).trimmed();
        const QString label = m.captured(3).trimmed();
        QString clean = label;
        clean.remove(bracket);
        clean = clean.trimmed();
        if (kind == QLatin1String("task") || kind == QLatin1String("subtask")) {
            out += QLatin1Char('[') + (clean.isEmpty() ? QStringLiteral("Task") : clean) + QStringLiteral("](task:") + id +
                   QLatin1Char(')');
        } else if (kind == QLatin1String("document") || kind == QLatin1String("doc")) {
            out += QLatin1Char('[') + (clean.isEmpty() ? QStringLiteral("Document") : clean) +
                   QStringLiteral("](document:") + id + QLatin1Char(')');
        } else if (kind == QLatin1String("user") || kind == QLatin1String("agent")) {
            const QString shown = label.isEmpty() ? kind : label;
            out += QLatin1Char('@') + (tokenName ? tokenName(id, kind, shown) : shown);
        } else {
            out += QLatin1Char('@') + (label.isEmpty() ? kind : label);
        }
    }
    out += QStringView(text).mid(cursor);
    return out;
}

MessageSpans markdownBodySpans(const QString& source, const MessageTextContext& context)
{
    return spanFromBlocks(parseMessageFormatting(source), context, false, QStringLiteral("agent-mention:"), true);
}

} // namespace tolvik
