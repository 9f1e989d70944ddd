#include "services/chat/chat_json_decode.h"

#include "services/backend/backend_json_client.h"

#include <qcoro/qcorofuture.h>

#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace tolvik {
namespace chat_json_decode_detail {

Json decodeText(const QString& text)
{
    auto decoded = parseJson(text);
    if (!decoded)
        throw JsonFormatError("malformed JSON answer");
    return std::move(*decoded);
}

// The pool would wrap a failure in QUnhandledException; it is carried over
// as it was thrown instead.
struct Outcome
{
    Json value;
    std::exception_ptr error;
};

Outcome runGuarded(const std::function<Json()>& work)
{
    Outcome result;
    try {
        result.value = work();
    } catch (...) {
        result.error = std::current_exception();
    }
    return result;
}

} // namespace chat_json_decode_detail

QCoro::Task<Json> runChatWorker(std::function<Json()> work)
{
    namespace detail = chat_json_decode_detail;
    QFuture<detail::Outcome> future = QtConcurrent::run(&detail::runGuarded, std::move(work));
    detail::Outcome outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(outcome.value);
}

QCoro::Task<Json> decodeJsonOffMainThread(QString text)
{
    if (text.size() <= kChatDecodeOffThreadChars)
        co_return chat_json_decode_detail::decodeText(text);
    std::function<Json()> work = std::bind(&chat_json_decode_detail::decodeText, std::move(text));
    co_return co_await runChatWorker(std::move(work));
}

} // namespace tolvik
