#pragma once

#include "services/link_preview/link_preview_service.h"
#include "widgets/chat_media/chat_media_services.h"
#include "utils/async/completer.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tolvik::test {

// Web link previews for widget tests: no page is ever fetched. Answers come
// from `answers` at once, or stay loading until `release` for addresses in
// `held`; anything else answers none.
class ScriptedLinkPreviews final : public LinkPreviewService
{
public:
    QCoro::Task<std::optional<LinkPreview>> fetchPreview(QString url) override
    {
        asked << url;
        if (held.contains(url)) {
            Completer<std::optional<LinkPreview>> waiting;
            _waiting.insert(url, waiting);
            std::optional<LinkPreview> answer = co_await waiting.task();
            co_return answer;
        }
        co_return answers.value(url);
    }

    void release(const QString& url, std::optional<LinkPreview> preview)
    {
        if (_waiting.contains(url))
            _waiting.take(url).complete(std::move(preview));
    }

    QHash<QString, std::optional<LinkPreview>> answers;
    QStringList held;
    QStringList asked;

private:
    QHash<QString, Completer<std::optional<LinkPreview>>> _waiting;
};

// Scripted previews for a test's life, as the media services a row or composer reads.
class ScopedLinkPreviews
{
public:
    ScopedLinkPreviews() { services.linkPreviews = previews.get(); }
    ScopedLinkPreviews(const ScopedLinkPreviews&) = delete;
    ScopedLinkPreviews& operator=(const ScopedLinkPreviews&) = delete;

    std::shared_ptr<ScriptedLinkPreviews> previews = std::make_shared<ScriptedLinkPreviews>();
    ChatMediaServices services;
};

} // namespace tolvik::test
