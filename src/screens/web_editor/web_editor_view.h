#pragma once

#include "core/document_editor/editor_bridge.h"
#include "core/document_editor/editor_records.h"
#include "utils/async/alive_token.h"
#include "utils/json/json.h"
#include "widgets/web/editor_web_engine.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class EditorMarkdownPlaceholder;
class StateContainer;
class WebEditorController;
class WebEditorHosting;

// What an editing surface hands its editor; a rebuild of the surface hands a new one.
struct WebEditorConfig
{
    WebEditorController* controller = nullptr; // required; the surface owns it
    EditorMode mode = EditorMode::document;
    QString entityId;
    QString initialMarkdown;
    // The surface's current content, asked whenever the page is (re)seeded.
    std::function<std::optional<QString>()> latestMarkdown;
    bool editable = true;
    EditorFeatures features;
    std::optional<QString> teamId; // none: the active workspace
    std::function<void(const QString& markdown)> onChanged;
    std::function<void()> onSaveNow;
    // The stored image's address; without it uploads are refused.
    std::function<QCoro::Task<QString>(QString name, QString mime, QByteArray bytes)> onUploadImage;
    std::function<void(const Json& anchor, const QString& excerpt)> onStartComment;
    std::function<void(const QString& threadId)> onCommentClicked;
    std::function<void(const QStringList& threadIds)> onOrphanedComments;
    // Without it the view routes in-app links itself.
    std::function<void(const QString& kind, const QString& id, const QString& rest)> onNavigate;
    std::optional<QString> prototypeDocumentId;
    std::optional<QString> title;
    std::function<void(const QString& title)> onTitleChanged;
    std::optional<bool> toolbar; // none: shown for documents, hidden for tasks
    bool autoHeight = false;
    bool compact = false;
    std::optional<QString> placeholder;
    // The page starts only when the user clicks into the view or tabs to it; until then the
    // read-only rendering stands and no web engine runs (it costs some 200 MB and its processes).
    // For a body mostly opened to be read, as a task's.
    bool startOnActivation = false;
    int minHeight = 96;
    QMargins padding;

    bool showsToolbar() const { return toolbar.value_or(mode == EditorMode::document); }
};

// The app data and actions the editor page asks for, as call functions: forWindow(state) reads
// the window's holders at each call; tests fill their own.
struct WebEditorServices
{
    WebEditorHosting* hosting = nullptr; // none: unsupported
    std::function<EditorTheme()> theme;
    // Calls `changed` (until `context` goes) whenever the theme may have changed.
    std::function<void(QObject* context, std::function<void()> changed)> watchTheme;
    // The workspace team whose pipelines the page may use; none turns pipelines off.
    std::function<std::optional<QString>()> pipelinesTeam;
    // Calls `changed` (until `context` goes) with the task pipelines of the pipelines team whenever
    // the pipelines state changes.
    std::function<void(QObject* context, std::function<void(const Json& pipelines)> changed)> watchPipelines;
    std::function<QCoro::Task<Json>(std::optional<QString> teamId)> listPeople;
    std::function<QCoro::Task<Json>(QString query, std::optional<QString> teamId)> searchMentions;
    std::function<void()> cancelMentionSearch;
    std::function<QCoro::Task<Json>(QString query, QStringList kinds)> searchEntities;
    std::function<QCoro::Task<Json>(QString documentId)> getPrototype;
    std::function<QCoro::Task<Json>(QString teamId)> listPipelines;
    std::function<QCoro::Task<Json>(QString teamId, Json request)> definePipeline;
    // False when the address could not be opened.
    std::function<bool(const QString& url)> openUrl;
    std::function<void(QWidget* context)> sayNotOpened;
    std::function<void(QWidget* context, const QString& message, const QString& level)> toast;
    std::function<void(QWidget* context, const QString& kind, const QString& id, const QString& rest)> navigate;

    static WebEditorServices forWindow(StateContainer& state);
};

// The editor every editing surface embeds: the editor page in a web view, joined to it by an
// EditorBridge, seeded with the surface's Markdown, theme and features, answering the page's
// requests with the app's data, and covered by a read-only rendering of the Markdown until the
// page is ready. Where the web editor is unsupported it shows only that rendering.
class WebEditorView : public QWidget, private EditorBridgeHandler, private EditorWebHostEvents
{
    Q_OBJECT

public:
    static constexpr int kMaxHeight = 1000000;
    // Posts this long (a whole document) are read off the main thread.
    static constexpr qsizetype kLongPostChars = 64 * 1024;

    WebEditorView(WebEditorConfig config, WebEditorServices services, QWidget* parent = nullptr);
    ~WebEditorView() override;

    // The surface rebuilt: only what changed reaches the page.
    void setConfig(WebEditorConfig config);
    const WebEditorConfig& config() const { return _config; }

    bool isSupported() const { return _supported; }
    // Whether the page was made (a view that starts on activation waits for the user).
    bool isStarted() const { return static_cast<bool>(_host); }
    bool isReady() const { return _ready; }
    EditorBridge* bridge() const { return _bridge.get(); }
    const QString& hostKey() const { return _hostKey; }
    const std::optional<QString>& lastMarkdown() const { return _lastMarkdown; }
    EditorMarkdownPlaceholder* placeholderView() const { return _placeholder; }
    QWidget* webWidget() const;
    EditorWebHost* webHost() const { return _host.get(); }
    // The web view's height in auto-height mode.
    int webViewHeight() const;
    // The features the page is told.
    EditorFeatures effectiveFeatures() const;
    // The Markdown a page is seeded with: the surface's latest, else the last change, else the first.
    QString latestMarkdown() const;

    QSize sizeHint() const override;

    // A fresh host key: 32 random bytes, URL-safe Base64 with padding.
    static QString makeHostKey();

Q_SIGNALS:
    void readyChanged(bool ready);
    void contentHeightChanged(int height);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onNotification(const QString& type, const Json& payload) override;
    QCoro::Task<Json> onRequest(QString type, Json payload) override;

    void hostPosted(const QString& text) override;
    // A long post is read off the main thread; posts reach the bridge in the order they came.
    struct InboundPost;
    QCoro::Task<void> readLongPost(std::shared_ptr<InboundPost> post, QString text);
    void deliverPosts();
    void hostLoadFinished(const QUrl& url, bool ok) override;
    void hostRenderProcessGone() override;
    void hostExternalLink(const QUrl& url) override;

    void createWebView();
    // The user reached for a view that waits: the page starts and takes the focus once ready.
    void activate();
    void watchForActivation(QObject* object);
    // What the read-only rendering shows before the page runs.
    QString restingMarkdown() const;
    void openLink(const QString& target);
    void runInit();
    QCoro::Task<void> init(Json payload, EditorTheme theme, std::optional<QString> title);
    Json initPayload(const EditorTheme& theme) const;
    void themeMayHaveChanged();
    QColor groundBehind() const;
    void pipelinesChanged(const Json& pipelines);
    void setReady(bool ready);
    void relayout();
    void notify(const QString& type, Json payload);

    WebEditorConfig _config;
    // The config's controller while it lives: a surface may end it before this view (a sibling
    // child made earlier is deleted first).
    QPointer<WebEditorController> _controller;
    WebEditorServices _services;
    bool _supported = false;
    bool _ready = false;
    bool _focusWhenReady = false;
    int _generation = 0;
    QString _hostKey;
    std::optional<QString> _lastMarkdown;
    std::optional<QString> _lastTitle;
    std::optional<int> _contentHeight;
    std::optional<EditorTheme> _lastTheme;
    std::optional<Json> _lastPipelines;
    std::unique_ptr<EditorWebHost> _host;
    std::unique_ptr<EditorBridge> _bridge;
    std::deque<std::shared_ptr<InboundPost>> _inbox;
    EditorMarkdownPlaceholder* _placeholder = nullptr;
    AliveToken _alive;
};

} // namespace tolvik
