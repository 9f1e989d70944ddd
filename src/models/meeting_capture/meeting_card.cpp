#include "models/meeting_capture/meeting_card.h"

#include "utils/json/json_read.h"

#include <nlohmann/json.hpp>

#include <QHashFunctions>

#include <cmath>

namespace tolvik {

namespace {

std::string meetingCardText(const QString& text)
{
    return text.toStdString();
}

Json meetingCardActionMap(const CardAction& action)
{
    return Json{{"id", meetingCardText(action.id)},
                {"label", meetingCardText(action.label)},
                {"primary", action.primary}};
}

std::optional<CardAction> meetingCardActionFrom(const Json& map)
{
    const std::optional<QString> id = JsonRead::text(map, "id");
    if (!id)
        return std::nullopt;
    const Json* primary = JsonRead::field(map, "primary");
    return CardAction{*id, JsonRead::text(map, "label").value_or(QString()), primary && primary->is_boolean() && primary->get<bool>()};
}

} // namespace

size_t qHash(const CardOption& option, size_t seed)
{
    return qHashMulti(seed, option.id, option.label, option.checked);
}

QString MeetingCard::kindOf(const QString& cardId)
{
    const qsizetype colon = cardId.indexOf(QLatin1Char(':'));
    return colon < 0 ? cardId : cardId.left(colon);
}

Json MeetingCard::toMap() const
{
    Json map = Json::object();
    map["id"] = meetingCardText(id);
    map["title"] = meetingCardText(title);
    map["body"] = meetingCardText(body);
    if (link)
        map["link"] = meetingCardText(*link);
    Json pickList = Json::array();
    for (const CardPick& pick : picks) {
        Json options = Json::array();
        for (const CardOption& option : pick.options)
            options.push_back(Json{{"id", meetingCardText(option.id)},
                                   {"label", meetingCardText(option.label)},
                                   {"checked", option.checked}});
        pickList.push_back(Json{{"key", meetingCardText(pick.key)},
                                {"label", meetingCardText(pick.label)},
                                {"options", std::move(options)}});
    }
    map["picks"] = std::move(pickList);
    Json actionList = Json::array();
    for (const CardAction& action : actions)
        actionList.push_back(meetingCardActionMap(action));
    map["actions"] = std::move(actionList);
    if (aside)
        map["aside"] = meetingCardActionMap(*aside);
    if (closeAfterMs)
        map["closeAfterSeconds"] = double(*closeAfterMs) / 1000.0;
    return map;
}

std::optional<MeetingCard> MeetingCard::fromMap(const Json& map)
{
    const std::optional<QString> id = JsonRead::text(map, "id");
    if (!id)
        return std::nullopt;
    MeetingCard card;
    card.id = *id;
    card.title = JsonRead::text(map, "title").value_or(QString());
    card.body = JsonRead::text(map, "body").value_or(QString());
    card.link = JsonRead::text(map, "link");
    if (const Json* picks = JsonRead::field(map, "picks"); picks && picks->is_array()) {
        for (const Json& entry : *picks) {
            const std::optional<QString> key = JsonRead::text(entry, "key");
            if (!key)
                continue;
            CardPick pick{*key, JsonRead::text(entry, "label").value_or(QString()), {}};
            if (const Json* options = JsonRead::field(entry, "options"); options && options->is_array()) {
                for (const Json& option : *options) {
                    const std::optional<QString> optionId = JsonRead::text(option, "id");
                    if (!optionId)
                        continue;
                    const Json* checked = JsonRead::field(option, "checked");
                    pick.options.append(CardOption{*optionId, JsonRead::text(option, "label").value_or(QString()),
                                                   checked && checked->is_boolean() && checked->get<bool>()});
                }
            }
            card.picks.append(std::move(pick));
        }
    }
    if (const Json* actions = JsonRead::field(map, "actions"); actions && actions->is_array()) {
        for (const Json& entry : *actions) {
            if (std::optional<CardAction> action = meetingCardActionFrom(entry))
                card.actions.append(std::move(*action));
        }
    }
    if (const Json* aside = JsonRead::field(map, "aside"))
        card.aside = meetingCardActionFrom(*aside);
    if (const std::optional<double> seconds = JsonRead::number(map, "closeAfterSeconds");
        seconds && std::isfinite(*seconds) && *seconds >= 0 && *seconds < 86'400.0)
        card.closeAfterMs = qint64(std::llround(*seconds * 1000.0));
    return card;
}

} // namespace tolvik
