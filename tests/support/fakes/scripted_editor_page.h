#pragma once

// A stand-in for the editor web page: it reads every script the bridge evaluates the way the
// page's receive would (the script's string literal, then the message inside), keeps the
// messages, refuses scripts on demand, and posts back through the host envelope.

#include "core/document_editor/editor_bridge.h"
#include "core/document_editor/editor_protocol.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <memory>
#include <stdexcept>
#include <utility>

namespace tolvik::test {

class ScriptedEditorPage
{
public:
    // The failure text of a refused script.
    static QString refusalText() { return QStringLiteral("script refused"); }

    // A transport into this page; the page must outlive every bridge given one.
    std::unique_ptr<EditorTransport> transport() { return std::make_unique<Transport>(*this); }

    // Where the page's posts go, checked against `hostKey` like the view's listener does.
    void connect(EditorBridge& bridge, QString hostKey = QStringLiteral("host-key"))
    {
        _bridge = &bridge;
        _hostKey = std::move(hostKey);
    }

    void setRefusing(bool refusing) { _refusing = refusing; }
    int scriptsEvaluated() const { return _scripts; }
    const QList<Json>& received() const { return _received; }
    void clearReceived() { _received.clear(); }

    QList<Json> receivedOfType(const QString& type) const
    {
        QList<Json> out;
        for (const Json& message : _received)
            if (message.value("type", std::string()) == type.toStdString())
                out.append(message);
        return out;
    }
    // The last request of `type` the application sent (null when none).
    Json lastRequest(const QString& type) const
    {
        const QList<Json> all = receivedOfType(type);
        return all.isEmpty() ? Json() : all.last();
    }

    // Posts one message as the page would: wrapped in the envelope with the given key.
    void post(const Json& message) { postText(QString::fromStdString(message.dump())); }
    void postText(const QString& messageText) { postEnvelope(envelope(messageText, _hostKey)); }
    void postEnvelope(const QString& envelopeText)
    {
        if (!_bridge)
            return;
        if (const std::optional<QString> body = hostMessageBody(envelopeText, _hostKey))
            _bridge->receive(*body);
    }
    static QString envelope(const QString& messageText, const QString& key)
    {
        Json out = Json::object();
        out["key"] = key.toStdString();
        out["message"] = messageText.toStdString();
        return QString::fromStdString(out.dump());
    }

    // Answers the application's request `id` with `payload` (the response's payload as is).
    void answer(const Json& id, Json payload)
    {
        Json message = Json::object();
        message["v"] = 1;
        message["id"] = id;
        message["type"] = "response";
        message["payload"] = std::move(payload);
        post(message);
    }
    void answerOk(const Json& id, Json result)
    {
        Json payload = Json::object();
        payload["ok"] = true;
        payload["result"] = std::move(result);
        answer(id, std::move(payload));
    }

private:
    class Transport final : public EditorTransport
    {
    public:
        explicit Transport(ScriptedEditorPage& page) : _page(page) {}
        QCoro::Task<void> post(QString script) override { return _page.evaluate(std::move(script)); }

    private:
        ScriptedEditorPage& _page;
    };

    QCoro::Task<void> evaluate(QString script)
    {
        if (_refusing)
            throw std::runtime_error(refusalText().toStdString());
        ++_scripts;
        static const QString head = QStringLiteral("window.tolvikEditor && window.tolvikEditor.receive(");
        static const QString tail = QStringLiteral(");");
        if (!script.startsWith(head) || !script.endsWith(tail))
            throw std::runtime_error("not a receive script");
        const QString literal = script.mid(head.size(), script.size() - head.size() - tail.size());
        const Json text = Json::parse(literal.toStdString());
        _received.append(Json::parse(text.get<std::string>()));
        co_return;
    }

    EditorBridge* _bridge = nullptr;
    QString _hostKey;
    bool _refusing = false;
    int _scripts = 0;
    QList<Json> _received;
};

} // namespace tolvik::test
