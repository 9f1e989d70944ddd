// The editor page's posts: the host envelope (hostMessageBody) and the message inside it
// (EditorBridge::receive). Nothing throws; whatever reaches the view is a known notification
// with an object payload; every script sent back is a response of version 1 to a text id with
// a boolean "ok"; the inner message text comes out of the envelope unchanged; the wire reader and
// writer agree with the library.
#include "support/fuzz_support.h"

#include "core/document_editor/editor_bridge.h"
#include "core/document_editor/editor_protocol.h"
#include "core/document_editor/editor_wire_json.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

namespace {

class EditorBridgeFuzzHandler final : public tolvik::EditorBridgeHandler
{
public:
    void onNotification(const QString& type, const tolvik::Json& payload) override
    {
        if (!tolvik::EditorBridge::isPageNotification(type) || !payload.is_object())
            tolvik::fuzz::fail("only known notifications with an object payload reach the view", type);
    }
    QCoro::Task<tolvik::Json> onRequest(QString type, tolvik::Json payload) override
    {
        if (!tolvik::EditorBridge::isPageRequest(type) || !payload.is_object())
            tolvik::fuzz::fail("only known requests with an object payload reach the view", type);
        if (type == QLatin1String("uploadImage"))
            throw std::runtime_error("Exception: Uploads are off here");
        co_return payload;
    }
};

class EditorBridgeFuzzTransport final : public tolvik::EditorTransport
{
public:
    QCoro::Task<void> post(QString script) override
    {
        static const QString head = QStringLiteral("window.tolvikEditor && window.tolvikEditor.receive(");
        if (!script.startsWith(head) || !script.endsWith(QStringLiteral(");")))
            tolvik::fuzz::fail("every script hands the page one message", script.left(200));
        const QString literal = script.mid(head.size(), script.size() - head.size() - 2);
        const tolvik::Json text = tolvik::Json::parse(literal.toStdString(), nullptr, false);
        const tolvik::Json message =
            text.is_string() ? tolvik::Json::parse(text.get<std::string>(), nullptr, false) : tolvik::Json();
        const bool response = message.is_object() && message.value("v", 0) == 1 && message.contains("id")
            && message["id"].is_string() && message.value("type", std::string()) == "response"
            && message.contains("payload") && message["payload"].is_object()
            && message["payload"].contains("ok") && message["payload"]["ok"].is_boolean();
        if (!response)
            tolvik::fuzz::fail("the page gets only answers to its requests", script.left(200));
        co_return;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString input = tolvik::fuzz::text(data, size);
    const std::string utf8 = input.toStdString();
    const tolvik::Json library = tolvik::Json::parse(utf8, nullptr, false);
    const std::optional<tolvik::Json> wire = tolvik::readEditorWireJson(utf8);
    if (library.is_discarded() != !wire.has_value() || (wire && wire->dump() != library.dump()))
        tolvik::fuzz::fail("the wire reader reads what the library reads", input);
    std::string written;
    tolvik::appendEditorJsonString(written, utf8);
    if (written != tolvik::Json(utf8).dump())
        tolvik::fuzz::fail("the wire writer escapes as the library does", input);

    const QString key = QStringLiteral("fuzz-key");
    if (const std::optional<QString> body = tolvik::hostMessageBody(input, key)) {
        const tolvik::Json envelope = tolvik::Json::parse(input.toStdString());
        if (QString::fromStdString(envelope["message"].get<std::string>()) != *body)
            tolvik::fuzz::fail("the envelope's message comes out unchanged", input);
    }
    // The same input inside a correct envelope, as the page would send it.
    tolvik::Json envelope = tolvik::Json::object();
    envelope["key"] = key.toStdString();
    envelope["message"] = input.toStdString();
    const std::optional<QString> wrapped = tolvik::hostMessageBody(QString::fromStdString(envelope.dump()), key);
    if (wrapped != input)
        tolvik::fuzz::fail("a correct envelope always counts", input);

    EditorBridgeFuzzHandler handler;
    tolvik::EditorBridge bridge(handler, std::make_unique<EditorBridgeFuzzTransport>(), tolvik::Scheduler::instance());
    bridge.receive(*wrapped);
    return 0;
}
