#include "core/chat/share_proposal.h"

#include "utils/json/arg_text.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <QRegularExpression>

#include <array>

namespace tolvik {
namespace {

constexpr std::array kShareProposalMoments = {ShareMoment::afterCall, ShareMoment::link, ShareMoment::asked,
                                              ShareMoment::roomOpen, ShareMoment::remembered};

QString shareProposalRoleName(const std::optional<QString>& role)
{
    if (role == QLatin1String("goal"))
        return QStringLiteral("Goal");
    if (role == QLatin1String("strategy"))
        return QStringLiteral("Strategy");
    if (role == QLatin1String("milestone"))
        return QStringLiteral("Milestone");
    if (role == QLatin1String("project"))
        return QStringLiteral("Project");
    return QStringLiteral("Task");
}

std::optional<ProposalThing> shareProposalThing(const Json& value, bool isAbove)
{
    if (!value.is_object())
        return std::nullopt;
    const auto key = argText(value, "key");
    const auto resourceId = argText(value, "resource_id");
    const auto title = argText(value, "title");
    const auto type = JsonRead::text(value, "resource_type");
    if (!key || !resourceId || !title || (type != QLatin1String("task") && type != QLatin1String("document")))
        return std::nullopt;
    ProposalThing thing{*key, *type, *resourceId, *title, QString()};
    if (isAbove) {
        thing.label = shareProposalRoleName(JsonRead::text(value, "role")) + QStringLiteral(": ") + *title;
    } else if (const auto label = argText(value, "label")) {
        thing.label = *label;
    } else {
        thing.label = *type == QLatin1String("task") ? QStringLiteral("Task: ") + *title : *title;
    }
    return thing;
}

QList<ProposalThing> shareProposalThings(const Json& preview, const char* key, bool isAbove)
{
    QList<ProposalThing> things;
    const Json* list = JsonRead::field(preview, key);
    if (!list || !list->is_array())
        return things;
    for (const Json& value : *list) {
        if (auto thing = shareProposalThing(value, isAbove))
            things.append(*thing);
    }
    return things;
}

QList<ProposalAudience> shareProposalAudiences(const Json& preview)
{
    QList<ProposalAudience> audiences;
    const Json* list = JsonRead::field(preview, "audiences");
    if (!list || !list->is_array())
        return audiences;
    for (const Json& value : *list) {
        const auto key = argText(value, "key");
        const auto label = argText(value, "label");
        if (!value.is_object() || !key || !label)
            continue;
        audiences.append(ProposalAudience{*key, *label, JsonRead::truncatedInteger(value, "people"),
                                          JsonRead::boolean(value, "primary") == true,
                                          JsonRead::boolean(value, "generic") == true});
    }
    return audiences;
}

std::optional<QString> shareProposalLabelOf(const Json& preview, const char* key, const char* field)
{
    const Json* object = JsonRead::object(preview, key);
    return object ? argText(*object, field) : std::nullopt;
}

QString shareProposalNormalised(const QString& text)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    return text.trimmed().replace(spaces, QStringLiteral(" ")).toLower();
}

} // namespace

QString shareMomentWire(ShareMoment moment)
{
    switch (moment) {
    case ShareMoment::afterCall:
        return QStringLiteral("after_call");
    case ShareMoment::link:
        return QStringLiteral("link");
    case ShareMoment::asked:
        return QStringLiteral("asked");
    case ShareMoment::roomOpen:
        return QStringLiteral("room_open");
    case ShareMoment::remembered:
        return QStringLiteral("remembered");
    }
    return QString();
}

std::optional<ShareMoment> shareMomentFromWire(const QString& text)
{
    for (ShareMoment moment : kShareProposalMoments) {
        if (shareMomentWire(moment) == text)
            return moment;
    }
    return std::nullopt;
}

QString ProposalAudience::inSentence() const
{
    if (!generic || label.isEmpty())
        return label;
    return label.left(1).toLower() + label.mid(1);
}

std::optional<ProposalAudience> ShareProposal::primaryAudience() const
{
    for (const ProposalAudience& audience : audiences) {
        if (audience.primary)
            return audience;
    }
    if (audiences.isEmpty())
        return std::nullopt;
    return audiences.first();
}

std::optional<ShareProposal> readShareProposal(const Json* preview)
{
    if (!preview || JsonRead::text(*preview, "type") != QLatin1String("share_proposal"))
        return std::nullopt;
    const auto text = argText(*preview, "text");
    const auto momentText = JsonRead::text(*preview, "moment");
    const auto moment = momentText ? shareMomentFromWire(*momentText) : std::nullopt;
    if (!text || !moment)
        return std::nullopt;
    ShareProposal proposal;
    proposal.moment = *moment;
    proposal.text = *text;
    proposal.items = shareProposalThings(*preview, "items", false);
    proposal.above = shareProposalThings(*preview, "above", true);
    proposal.audiences = shareProposalAudiences(*preview);
    proposal.pointsLabel = shareProposalLabelOf(*preview, "points", "label");
    proposal.rememberLabel = shareProposalLabelOf(*preview, "remember", "label");
    proposal.neverLabel = shareProposalLabelOf(*preview, "never", "label");
    proposal.askedBy = shareProposalLabelOf(*preview, "asked_by", "name");
    return proposal;
}

QString unsaid(const QString& messageText, const QString& proposalText)
{
    const QString message = messageText.trimmed();
    if (message.isEmpty())
        return proposalText;
    if (shareProposalNormalised(messageText).contains(shareProposalNormalised(proposalText)))
        return QString();
    const QString proposal = proposalText.trimmed();
    const QString messageLower = message.toLower();
    if (proposal.toLower().startsWith(messageLower))
        return proposal.mid(messageLower.size()).trimmed();
    return proposalText;
}

Json shareAnswer(const QStringList& aboveKeys, const std::optional<QString>& audienceKey, const QStringList& itemKeys,
                 bool remember)
{
    Json answer = Json::object();
    answer["choice"] = "share";
    answer["items"] = itemKeys;
    answer["above"] = aboveKeys;
    if (audienceKey)
        answer["audience"] = *audienceKey;
    answer["remember"] = remember;
    return answer;
}

} // namespace tolvik
