#pragma once

// An editor web engine that runs no page, for views and surfaces tested without QtWebEngine.

#include "utils/json/json.h"
#include "widgets/web/editor_web_engine.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <memory>

namespace tolvik::test {

// A web view that runs no page: it reads every receive script as the page would, keeps the
// messages, and posts back through the view's events in the page's envelope.
class FakeHost final : public EditorWebHost
{
public:
    FakeHost(QWidget* parent, EditorWebHostEvents& events) : _widget(new QWidget(parent)), _events(events) {}
    ~FakeHost() override { delete _widget; }

    QWidget* widget() override { return _widget; }
    void loadEditorPage() override { ++loads; }
    void reload() override { ++reloads; }
    void runScript(const QString& script) override
    {
        static const QString head = QStringLiteral("window.tolvikEditor && window.tolvikEditor.receive(");
        if (!script.startsWith(head)) {
            otherScripts.append(script);
            return;
        }
        const QString literal = script.mid(head.size(), script.size() - head.size() - 2);
        messages.append(Json::parse(Json::parse(literal.toStdString()).get<std::string>()));
    }
    void setAutoHeight(bool on) override { autoHeight = on; }
    qint64 renderProcessId() const override { return 0; }

    void post(const Json& message, const QString& key)
    {
        Json envelope = Json::object();
        envelope["key"] = key.toStdString();
        envelope["message"] = message.dump();
        _events.hostPosted(QString::fromStdString(envelope.dump()));
    }
    void finishLoad(const QUrl& url) { _events.hostLoadFinished(url, true); }
    void crash() { _events.hostRenderProcessGone(); }

    QList<Json> ofType(const char* type) const
    {
        QList<Json> out;
        for (const Json& m : messages)
            if (m.value("type", std::string()) == type)
                out.append(m);
        return out;
    }

    QList<Json> messages;
    QStringList otherScripts;
    int loads = 0;
    int reloads = 0;
    bool autoHeight = false;

private:
    QWidget* _widget;
    EditorWebHostEvents& _events;
};

class FakeEngine final : public EditorWebEngine
{
public:
    bool hasEditorPage() const override { return true; }
    QUrl editorPageUrl() const override { return QUrl(QStringLiteral("qrc:/assets/doc_editor/index.html")); }
    std::unique_ptr<EditorWebHost> createHost(QWidget* parent, bool, EditorWebHostEvents& events) override
    {
        auto host = std::make_unique<FakeHost>(parent, events);
        last = host.get();
        ++hosts;
        return host;
    }
    std::unique_ptr<EditorWarmPage> createWarmPage() override
    {
        ++warmPages;
        return std::make_unique<EditorWarmPage>();
    }

    FakeHost* last = nullptr;
    int hosts = 0;
    int warmPages = 0;
};

// Lets the web editor run for one test (the test process turns it off for everyone else).
class WebEditorAllowed
{
public:
    WebEditorAllowed() : _was(qgetenv("TOLVIK_WEB_EDITOR")) { qunsetenv("TOLVIK_WEB_EDITOR"); }
    ~WebEditorAllowed() { qputenv("TOLVIK_WEB_EDITOR", _was); }
    WebEditorAllowed(const WebEditorAllowed&) = delete;
    WebEditorAllowed& operator=(const WebEditorAllowed&) = delete;

private:
    QByteArray _was;
};

} // namespace tolvik::test
