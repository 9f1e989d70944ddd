#include "screens/web_editor/web_editor_view.h"

#include "core/document_editor/editor_protocol.h"
#include "core/document_editor/web_editor_controller.h"
#include "core/document_editor/editor_wire_json.h"
#include "core/theme/theme_controller.h"
#include "utils/async/cpu_pool.h"
#include "utils/async/spawn.h"
#include "widgets/ui/widget_of.h"
#include "widgets/document_editor/editor_markdown_placeholder.h"
#include "widgets/web/web_editor_hosting.h"

#include <QChildEvent>
#include <QEvent>
#include <QFocusEvent>
#include <QImage>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <QResizeEvent>
#include <QtDebug>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(lcWebEditorView, "tolvik.editor.view")

// Hands each script to the web view; nothing comes back from the page on this path.
class WebViewTransport final : public EditorTransport
{
public:
    explicit WebViewTransport(EditorWebHost& host) : _host(host) {}
    QCoro::Task<void> post(QString script) override
    {
        _host.runScript(script);
        co_return;
    }

private:
    EditorWebHost& _host;
};

std::optional<QString> textAt(const Json& payload, const char* key)
{
    const auto it = payload.find(key);
    if (it == payload.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

QString jsonStringLiteral(const QString& text)
{
    return QString::fromStdString(Json(text.toStdString()).dump());
}

} // namespace

WebEditorView::WebEditorView(WebEditorConfig config, WebEditorServices services, QWidget* parent)
    : QWidget(parent)
    , _config(std::move(config))
    , _controller(_config.controller)
    , _services(std::move(services))
{
    setObjectName(QStringLiteral("web-editor-view"));
    // A view that waits for the user opens no engine library before it must.
    _supported = _config.startOnActivation ? webEditorMaySupport(_services.hosting)
                                           : webEditorSupportedFor(_services.hosting);
    _placeholder = new EditorMarkdownPlaceholder(restingMarkdown(), !_config.autoHeight, _config.padding,
                                                 _supported, this);
    connect(_placeholder, &EditorMarkdownPlaceholder::linkTapped, this, [this](const QString& target) {
        openLink(target);
    });
    if (_supported) {
        if (_services.watchTheme)
            _services.watchTheme(this, [this] { themeMayHaveChanged(); });
        if (_services.watchPipelines)
            _services.watchPipelines(this, [this](const Json& pipelines) { pipelinesChanged(pipelines); });
        if (_config.startOnActivation) {
            setFocusPolicy(Qt::TabFocus);
            watchForActivation(_placeholder);
        } else {
            createWebView();
        }
    }
    relayout();
}

QString WebEditorView::restingMarkdown() const
{
    // An empty body that waits for a click still says what the click is for.
    if (_supported && _config.startOnActivation && _config.editable && _config.initialMarkdown.trimmed().isEmpty()
        && _config.placeholder)
        return QLatin1Char('*') + *_config.placeholder + QLatin1Char('*');
    return _config.initialMarkdown;
}

void WebEditorView::watchForActivation(QObject* object)
{
    object->installEventFilter(this);
    for (QObject* child : object->children())
        if (widgetOf(child))
            watchForActivation(child);
}

bool WebEditorView::eventFilter(QObject* watched, QEvent* event)
{
    if (!_host && _supported) {
        if (event->type() == QEvent::MouseButtonPress && _config.editable) {
            activate();
        } else if (event->type() == QEvent::ChildAdded) {
            // The rendering lays out long bodies a part at a time: their parts are watched too.
            QObject* child = static_cast<QChildEvent*>(event)->child();
            if (widgetOf(child))
                watchForActivation(child);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void WebEditorView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    if (!_host && _supported && _config.editable)
        activate();
}

void WebEditorView::activate()
{
    if (_host)
        return;
    if (!webEditorSupportedFor(_services.hosting)) {
        // The library was there but gave no editor: the body stays as it is shown.
        _supported = false;
        relayout();
        return;
    }
    _focusWhenReady = true;
    createWebView();
    // Made after the view was shown, the page's widget is not shown with it.
    _host->widget()->show();
    _placeholder->raise();
    relayout();
}

WebEditorView::~WebEditorView()
{
    _alive.invalidate();
    if (_services.cancelMentionSearch)
        _services.cancelMentionSearch();
    if (_bridge) {
        if (_controller)
            _controller->detach(_bridge.get());
        _bridge->dispose();
    }
    _bridge.reset();
    _host.reset();
}

QString WebEditorView::makeHostKey()
{
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char*>(words.data()), int(words.size() * sizeof(quint32)));
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding));
}

QWidget* WebEditorView::webWidget() const
{
    return _host ? _host->widget() : nullptr;
}

void WebEditorView::createWebView()
{
    EditorWebEngine* engine = _services.hosting->engine();
    _services.hosting->warmup().editorOpened();
    _host = engine->createHost(this, _config.autoHeight, static_cast<EditorWebHostEvents&>(*this));
    _host->widget()->setObjectName(QStringLiteral("web-editor-") + QString::number(_generation));
    _hostKey = makeHostKey();
    _bridge = std::make_unique<EditorBridge>(static_cast<EditorBridgeHandler&>(*this),
                                             std::make_unique<WebViewTransport>(*_host),
                                             _services.hosting->scheduler());
    if (_controller)
        _controller->attach(_bridge.get());
    _placeholder->raise();
    _host->setGround(groundBehind());
    _host->loadEditorPage();
}

QColor WebEditorView::groundBehind() const
{
    // What the nearest painting ancestor draws where the view stands, each drawn alone.
    const QPoint at = rect().center();
    for (const QWidget* up = parentWidget(); up; up = up->parentWidget()) {
        QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
        probe.fill(Qt::transparent);
        const QPoint inside = mapTo(up, at);
        const_cast<QWidget*>(up)->render(&probe, QPoint(), QRegion(QRect(inside, QSize(1, 1))),
                                         QWidget::DrawWindowBackground);
        const QColor seen = probe.pixelColor(0, 0);
        if (seen.alpha() == 255)
            return seen;
        if (up->isWindow())
            break;
    }
    QColor ground = currentTokens().colors.systemBackground;
    ground.setAlpha(255);
    return ground;
}

// ---------------------------------------------------------------- the web view's events

struct WebEditorView::InboundPost
{
    bool read = false;
    std::optional<Json> message; // none: dropped (a wrong key, not JSON)
};

namespace {

std::optional<Json> readHostPost(const QString& text, const QString& hostKey)
{
    const std::optional<std::string> body = hostMessageUtf8(text, hostKey);
    if (!body)
        return std::nullopt;
    return readEditorWireJson(*body);
}

} // namespace

void WebEditorView::hostPosted(const QString& text)
{
    if (!_bridge)
        return;
    if (text.size() < kLongPostChars && _inbox.empty()) {
        if (const std::optional<std::string> body = hostMessageUtf8(text, _hostKey))
            _bridge->receiveUtf8(*body);
        return;
    }
    auto post = std::make_shared<InboundPost>();
    _inbox.push_back(post);
    if (text.size() >= kLongPostChars) {
        spawn(readLongPost(std::move(post), text), "web editor post");
        return;
    }
    // A short one is read at once and waits for the long ones before it.
    post->message = readHostPost(text, _hostKey);
    post->read = true;
}

QCoro::Task<void> WebEditorView::readLongPost(std::shared_ptr<InboundPost> post, QString text)
{
    const AliveGuard alive = _alive.guard();
    QCoro::Task<std::optional<Json>> reading = runOnPool(
        [text = std::move(text), key = _hostKey] { return readHostPost(text, key); });
    std::optional<Json> message;
    try {
        message = co_await std::move(reading);
    } catch (const std::exception& error) {
        if (alive)
            qCWarning(lcWebEditorView).noquote() << QStringLiteral("[WebEditor] a post could not be read: ")
                    + QString::fromUtf8(error.what());
    }
    if (!alive)
        co_return;
    post->message = std::move(message);
    post->read = true;
    deliverPosts();
}

void WebEditorView::deliverPosts()
{
    const AliveGuard alive = _alive.guard();
    while (!_inbox.empty() && _inbox.front()->read) {
        const std::shared_ptr<InboundPost> post = _inbox.front();
        _inbox.pop_front();
        if (post->message && _bridge)
            _bridge->receiveMessage(*post->message);
        // What the message ran may have closed the view.
        if (!alive)
            return;
    }
}

void WebEditorView::hostLoadFinished(const QUrl& url, bool ok)
{
    if (!ok || !_host || _hostKey.isEmpty() || url != _services.hosting->engine()->editorPageUrl())
        return;
    // The page's text sits where the covering rendering's did, so nothing jumps when it is ready.
    const QMargins pad = _config.padding;
    const QString padding = QStringLiteral("var s = document.documentElement.style;"
                                           "s.setProperty('--pad-top', '%1px'); s.setProperty('--pad-right', '%2px');"
                                           "s.setProperty('--pad-bottom', '%3px'); s.setProperty('--pad-left', '%4px');")
                                .arg(pad.top())
                                .arg(pad.right())
                                .arg(pad.bottom())
                                .arg(pad.left());
    _host->runScript(padding + QStringLiteral("window.tolvikEditorHostKey = ") + jsonStringLiteral(_hostKey)
                     + QStringLiteral("; window.dispatchEvent(new Event('tolvikEditorHostKey'));"));
}

void WebEditorView::hostRenderProcessGone()
{
    if (!_bridge || !_host)
        return;
    setReady(false);
    if (_controller) {
        _controller->detach(_bridge.get());
        _controller->attach(_bridge.get());
    }
    // The same view, bridge and key: the page says "ready" again once reloaded.
    _host->reload();
}

void WebEditorView::hostExternalLink(const QUrl& url)
{
    if (_services.openUrl && !_services.openUrl(url.toString()) && _services.sayNotOpened)
        _services.sayNotOpened(this);
}

// A link tapped in the covering rendering: in-app references the way the page's "navigate" goes,
// web addresses to the browser.
void WebEditorView::openLink(const QString& target)
{
    static const QRegularExpression reference(QStringLiteral("^(task|doc|document):([^#?/]+)(.*)$"),
                                              QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch m = reference.match(target); m.hasMatch()) {
        const QString kind = m.captured(1).compare(QLatin1String("task"), Qt::CaseInsensitive) == 0
            ? QStringLiteral("task")
            : QStringLiteral("document");
        const QString id = QUrl::fromPercentEncoding(m.captured(2).toUtf8());
        if (_config.onNavigate)
            _config.onNavigate(kind, id, m.captured(3));
        else if (_services.navigate)
            _services.navigate(this, kind, id, m.captured(3));
        return;
    }
    if (_services.openUrl && !_services.openUrl(target) && _services.sayNotOpened)
        _services.sayNotOpened(this);
}

// ---------------------------------------------------------------- handshake

QString WebEditorView::latestMarkdown() const
{
    if (_config.latestMarkdown)
        if (const std::optional<QString> latest = _config.latestMarkdown())
            return *latest;
    return _lastMarkdown.value_or(_config.initialMarkdown);
}

EditorFeatures WebEditorView::effectiveFeatures() const
{
    EditorFeatures out;
    out.mentions = _config.features.mentions;
    out.comments = _config.features.comments;
    out.upload = _config.features.upload && static_cast<bool>(_config.onUploadImage);
    out.pipelines = _services.pipelinesTeam && _services.pipelinesTeam().has_value();
    return out;
}

Json WebEditorView::initPayload(const EditorTheme& theme) const
{
    Json payload = Json::object();
    payload["mode"] = editorModeName(_config.mode).toStdString();
    payload["entityId"] = _config.entityId.toStdString();
    payload["markdown"] = latestMarkdown().toStdString();
    payload["editable"] = _config.editable;
    payload["theme"] = theme.toJson();
    payload["features"] = effectiveFeatures().toJson();
    payload["toolbar"] = _config.showsToolbar();
    payload["autoHeight"] = _config.autoHeight;
    if (_config.compact)
        payload["compact"] = true;
    if (_config.placeholder)
        payload["placeholder"] = _config.placeholder->toStdString();
    if (_config.prototypeDocumentId)
        payload["prototypeDocumentId"] = _config.prototypeDocumentId->toStdString();
    if (_config.title)
        payload["title"] = _config.title->toStdString();
    return payload;
}

void WebEditorView::runInit()
{
    if (!_bridge)
        return;
    const EditorTheme theme = _services.theme ? _services.theme() : EditorTheme{};
    spawn(init(initPayload(theme), theme, _config.title), "web editor init");
}

QCoro::Task<void> WebEditorView::init(Json payload, EditorTheme theme, std::optional<QString> title)
{
    const AliveGuard alive = _alive.guard();
    EditorBridge* bridge = _bridge.get();
    try {
        co_await bridge->request(QStringLiteral("init"), std::move(payload));
    } catch (const std::exception& error) {
        if (alive)
            qCWarning(lcWebEditorView).noquote() << QStringLiteral("[WebEditor] init failed: ") + QString::fromUtf8(error.what());
        co_return;
    }
    if (!alive || _bridge.get() != bridge)
        co_return;
    _lastTitle = title;
    _lastTheme = theme;
    setReady(true);
    if (_controller)
        _controller->markReady();
}

void WebEditorView::setReady(bool ready)
{
    if (_ready == ready)
        return;
    _ready = ready;
    if (!ready) {
        _placeholder->setMarkdown(latestMarkdown());
        _lastPipelines.reset();
    }
    _placeholder->setVisible(!ready || !_supported);
    relayout();
    if (ready && std::exchange(_focusWhenReady, false) && _host)
        _host->widget()->setFocus(Qt::MouseFocusReason);
    Q_EMIT readyChanged(ready);
}

void WebEditorView::notify(const QString& type, Json payload)
{
    if (_bridge)
        spawn(_bridge->notify(type, std::move(payload)), "web editor notification");
}

// ---------------------------------------------------------------- keeping the page in step

void WebEditorView::themeMayHaveChanged()
{
    if (!_ready || !_services.theme)
        return;
    const EditorTheme theme = _services.theme();
    if (_lastTheme == theme)
        return;
    _lastTheme = theme;
    if (_host)
        _host->setGround(groundBehind());
    notify(QStringLiteral("setTheme"), theme.toJson());
}

void WebEditorView::pipelinesChanged(const Json& pipelines)
{
    if (!_ready || _lastPipelines == pipelines)
        return;
    _lastPipelines = pipelines;
    Json payload = Json::object();
    payload["pipelines"] = pipelines;
    notify(QStringLiteral("setPipelines"), std::move(payload));
}

void WebEditorView::setConfig(WebEditorConfig config)
{
    WebEditorConfig old = std::exchange(_config, std::move(config));
    WebEditorController* const before = _controller.data();
    _controller = _config.controller;
    if (before != _config.controller && _bridge) {
        if (before)
            before->detach(_bridge.get());
        if (_controller) {
            _controller->attach(_bridge.get());
            if (_ready)
                _controller->markReady();
        }
    }
    const bool sameShape = old.mode == _config.mode && old.features == _config.features
        && old.prototypeDocumentId == _config.prototypeDocumentId && old.toolbar == _config.toolbar
        && old.autoHeight == _config.autoHeight;
    if (!_supported || !_bridge) {
        _placeholder->setMarkdown(restingMarkdown());
    } else if (sameShape) {
        if (old.editable != _config.editable && _ready) {
            Json payload = Json::object();
            payload["editable"] = _config.editable;
            notify(QStringLiteral("setEditable"), std::move(payload));
        }
        if (_config.title && _config.title != _lastTitle && _ready) {
            _lastTitle = _config.title;
            Json payload = Json::object();
            payload["title"] = _config.title->toStdString();
            notify(QStringLiteral("setTitle"), std::move(payload));
        }
    } else {
        if (old.autoHeight != _config.autoHeight && _host)
            _host->setAutoHeight(_config.autoHeight);
        if (_ready)
            runInit();
    }
    relayout();
}

// ---------------------------------------------------------------- the page's messages

void WebEditorView::onNotification(const QString& type, const Json& payload)
{
    if (type == QLatin1String("ready")) {
        runInit();
    } else if (type == QLatin1String("change")) {
        if (const std::optional<QString> markdown = textAt(payload, "markdown")) {
            _lastMarkdown = *markdown;
            if (_config.onChanged)
                _config.onChanged(*markdown);
        }
    } else if (type == QLatin1String("titleChange")) {
        if (const std::optional<QString> title = textAt(payload, "title")) {
            _lastTitle = *title;
            if (_config.onTitleChanged)
                _config.onTitleChanged(*title);
        }
    } else if (type == QLatin1String("saveNow")) {
        if (_config.onSaveNow)
            _config.onSaveNow();
    } else if (type == QLatin1String("navigate")) {
        const std::optional<QString> kind = textAt(payload, "kind");
        const std::optional<QString> id = textAt(payload, "id");
        const auto restIt = payload.find("rest");
        const bool restOk = restIt == payload.end() || restIt->is_string();
        if (!kind || !id || id->isEmpty() || !restOk
            || (*kind != QLatin1String("document") && *kind != QLatin1String("task")))
            return;
        const QString rest = textAt(payload, "rest").value_or(QString());
        if (_config.onNavigate)
            _config.onNavigate(*kind, *id, rest);
        else if (_services.navigate)
            _services.navigate(this, *kind, *id, rest);
    } else if (type == QLatin1String("openUrl")) {
        if (const std::optional<QString> url = textAt(payload, "url"))
            if (_services.openUrl && !_services.openUrl(*url) && _services.sayNotOpened)
                _services.sayNotOpened(this);
    } else if (type == QLatin1String("toast")) {
        const std::optional<QString> message = textAt(payload, "message");
        if (message && !message->isEmpty() && _services.toast)
            _services.toast(this, *message, textAt(payload, "level").value_or(QString()));
    } else if (type == QLatin1String("startComment")) {
        const auto anchor = payload.find("anchor");
        if (anchor != payload.end() && anchor->is_object() && _config.onStartComment)
            _config.onStartComment(Json(*anchor), textAt(payload, "excerpt").value_or(QString()));
    } else if (type == QLatin1String("commentClicked")) {
        if (const std::optional<QString> id = textAt(payload, "threadId"); id && _config.onCommentClicked)
            _config.onCommentClicked(*id);
    } else if (type == QLatin1String("orphanedComments")) {
        const auto ids = payload.find("ids");
        if (ids == payload.end() || !ids->is_array() || !_config.onOrphanedComments)
            return;
        QStringList out;
        for (const Json& id : *ids)
            if (id.is_string())
                out.append(QString::fromStdString(id.get<std::string>()));
        _config.onOrphanedComments(out);
    } else if (type == QLatin1String("contentHeight")) {
        const auto height = payload.find("height");
        if (height == payload.end() || !height->is_number() || !_config.autoHeight)
            return;
        const double value = std::clamp(height->get<double>(), 0.0, double(kMaxHeight));
        _contentHeight = int(std::ceil(value));
        relayout();
        Q_EMIT contentHeightChanged(*_contentHeight);
    } else if (type == QLatin1String("cancelMentionSearch")) {
        if (_services.cancelMentionSearch)
            _services.cancelMentionSearch();
    } else if (type == QLatin1String("error")) {
        const auto message = payload.find("message");
        const QString text = message == payload.end() ? QString()
            : message->is_string() ? QString::fromStdString(message->get<std::string>())
                                   : QString::fromStdString(message->dump());
        qCWarning(lcWebEditorView).noquote() << QStringLiteral("[WebEditor] bundle error: ") + text;
    }
}

QCoro::Task<Json> WebEditorView::onRequest(QString type, Json payload)
{
    // Nothing of this view is touched after an await: the view may be gone by then.
    if (type == QLatin1String("uploadImage")) {
        if (!_config.onUploadImage)
            throw std::runtime_error("Uploads are off here");
        const QByteArray bytes = QByteArray::fromBase64(
            QByteArray::fromStdString(textAt(payload, "bytesBase64").value_or(QString()).toStdString()));
        QCoro::Task<QString> upload = _config.onUploadImage(textAt(payload, "name").value_or(QStringLiteral("image")),
                                                            textAt(payload, "mime").value_or(QString()), bytes);
        const QString url = co_await std::move(upload);
        Json result = Json::object();
        result["url"] = url.toStdString();
        co_return result;
    }
    if (type == QLatin1String("listPeople")) {
        QCoro::Task<Json> people = _services.listPeople(_config.teamId);
        co_return co_await std::move(people);
    }
    if (type == QLatin1String("searchMentions")) {
        if (!_config.features.mentions)
            throw std::runtime_error("Mentions are off here");
        const QString query = textAt(payload, "q").value_or(QString()).trimmed();
        if (query.isEmpty())
            throw std::runtime_error("searchMentions needs a query");
        QCoro::Task<Json> hits = _services.searchMentions(query, _config.teamId);
        co_return co_await std::move(hits);
    }
    if (type == QLatin1String("searchEntities")) {
        QStringList kinds;
        const auto types = payload.find("types");
        if (types != payload.end() && types->is_array()) {
            for (const Json& kind : *types)
                if (kind == "document" || kind == "task")
                    kinds.append(QString::fromStdString(kind.get<std::string>()));
        }
        QCoro::Task<Json> found = _services.searchEntities(textAt(payload, "q").value_or(QString()).trimmed(), kinds);
        co_return co_await std::move(found);
    }
    if (type == QLatin1String("getPrototype")) {
        const QString id = textAt(payload, "documentId").value_or(QString());
        if (id.isEmpty())
            co_return Json();
        QCoro::Task<Json> prototype = _services.getPrototype(id);
        co_return co_await std::move(prototype);
    }
    if (type == QLatin1String("listPipelines") || type == QLatin1String("definePipeline")) {
        const std::optional<QString> team = _services.pipelinesTeam ? _services.pipelinesTeam() : std::nullopt;
        if (!team)
            throw std::runtime_error("Pipelines are off here");
        if (type == QLatin1String("listPipelines")) {
            QCoro::Task<Json> list = _services.listPipelines(*team);
            co_return co_await std::move(list);
        }
        QCoro::Task<Json> defined = _services.definePipeline(*team, std::move(payload));
        co_return co_await std::move(defined);
    }
    throw std::runtime_error("unknown message type " + type.toStdString());
}

// ---------------------------------------------------------------- layout

int WebEditorView::webViewHeight() const
{
    const int least = std::max(0, _config.minHeight);
    if (!_ready)
        return least;
    return std::clamp(_contentHeight.value_or(least), least, int(kMaxHeight));
}

QSize WebEditorView::sizeHint() const
{
    if (!_config.autoHeight)
        return QWidget::sizeHint();
    return QSize(QWidget::sizeHint().width(), height());
}

void WebEditorView::relayout()
{
    if (_config.autoHeight) {
        int total = webViewHeight();
        if (_placeholder->isVisible() || !_ready) {
            const int cover = _placeholder->hasHeightForWidth() ? _placeholder->heightForWidth(width())
                                                                : _placeholder->sizeHint().height();
            total = std::max(total, cover);
        }
        setFixedHeight(std::min(total, int(QWIDGETSIZE_MAX)));
    } else {
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    }
    if (_host)
        _host->widget()->setGeometry(0, 0, width(), _config.autoHeight ? webViewHeight() : height());
    _placeholder->setGeometry(rect());
    _placeholder->raise();
}

void WebEditorView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

} // namespace tolvik
