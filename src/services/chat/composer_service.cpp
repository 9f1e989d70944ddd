#include "services/chat/composer_service.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/prefs/preferences.h"

#include <algorithm>
#include <utility>

namespace tolvik {
namespace {

QList<ComposerCommand> composerServiceRead(const Json& list)
{
    QList<ComposerCommand> commands;
    if (!list.is_array())
        return commands;
    for (const Json& item : list) {
        if (auto command = ComposerCommand::fromJson(item))
            commands.append(*command);
    }
    return commands;
}

Json composerServiceStored(const QList<ComposerCommand>& commands)
{
    Json list = Json::array();
    for (const ComposerCommand& command : commands)
        list.push_back(command.toJson());
    return list;
}

} // namespace

ComposerService::ComposerService(AccessTokenSource tokens, Preferences* prefs)
    : _client(std::move(tokens)), _prefs(prefs)
{
}

QString ComposerService::cacheKey(const QString& userId)
{
    return QStringLiteral("composer_commands_v1_") + userId;
}

Preferences& ComposerService::prefs() const
{
    return _prefs ? *_prefs : Preferences::instance();
}

QCoro::Task<QList<ComposerCommand>> ComposerService::commands(std::optional<QString> userId)
{
    if (userId && userId->isEmpty())
        userId.reset();
    // The service may go with its session before the answer comes: nothing of it is read after the
    // request. The preferences are the process's and outlive it.
    const BackendJsonClient client = _client;
    Preferences& store = prefs();
    std::exception_ptr failure;
    try {
        const Json answer = co_await client.get(QStringLiteral("/commands"));
        const Json* listed = JsonRead::field(answer, "commands");
        QList<ComposerCommand> commands = listed ? composerServiceRead(*listed) : QList<ComposerCommand>{};
        // Code-unit order: upper case before lower case.
        std::stable_sort(commands.begin(), commands.end(),
                         [](const ComposerCommand& a, const ComposerCommand& b) { return a.name < b.name; });
        if (userId)
            store.setString(cacheKey(*userId), toJsonString(composerServiceStored(commands)));
        co_return commands;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!userId)
        std::rethrow_exception(failure);
    const std::optional<QString> stored = store.getString(cacheKey(*userId));
    if (!stored)
        std::rethrow_exception(failure);
    const std::optional<Json> list = parseJson(*stored);
    if (!list || !list->is_array())
        throw JsonFormatError("the stored composer commands are not a list");
    co_return composerServiceRead(*list);
}

} // namespace tolvik
