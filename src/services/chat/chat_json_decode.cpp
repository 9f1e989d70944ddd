#include "services/chat/chat_json_decode.h"

#include "services/backend/backend_json_client.h"

#include "utils/async/cpu_pool.h"

namespace tolvik {
namespace chat_json_decode_detail {

Json decodeText(const QString& text)
{
    auto decoded = parseJson(text);
    if (!decoded)
        throw JsonFormatError("malformed JSON answer");
    return std::move(*decoded);
}

} // namespace chat_json_decode_detail

QCoro::Task<Json> decodeJsonOffMainThread(QString text)
{
    if (text.size() <= kChatDecodeOffThreadChars)
        co_return chat_json_decode_detail::decodeText(text);
    auto decoding = runOnPool([text = std::move(text)] { return chat_json_decode_detail::decodeText(text); });
    co_return co_await std::move(decoding);
}

} // namespace tolvik
