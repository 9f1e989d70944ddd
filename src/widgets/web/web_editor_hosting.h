#pragma once

#include "utils/time/clock.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLibrary;

namespace tolvik {

class EditorWarmPage;
class EditorWebEngine;
class Scheduler;
class UntrustedWebEngine;
class WebEditorWarmup;

// How the web layer draws: with the GPU's GL, or without GL where GL is software only (Xvfb,
// VNC, no GPU device, LIBGL_ALWAYS_SOFTWARE), as it does offscreen.
enum class WebLayerGl { gpu, software };

// The process's way to the editor's web engine: the engine's library is opened on first use,
// never at start, so a window without an editor does not map QtWebEngine. Made by the
// composition root and named in the process context; a test hands it an engine of its own.
class WebEditorHosting
{
public:
    // Opens the library found beside the programs (or at TOLVIK_WEBENGINE_PLUGIN) when asked.
    explicit WebEditorHosting(Scheduler& scheduler);
    // Over `engine` (not owned; nullptr: no engine, the editor is unsupported).
    WebEditorHosting(Scheduler& scheduler, EditorWebEngine* engine);
    ~WebEditorHosting();
    WebEditorHosting(const WebEditorHosting&) = delete;
    WebEditorHosting& operator=(const WebEditorHosting&) = delete;

    // The engine, opening its library the first time; nullptr when it cannot be had.
    EditorWebEngine* engine();
    // Whether engine() may give one, without opening the library: the engine given or opened
    // before, else whether its library is there.
    bool mayHaveEngine() const;
    Scheduler& scheduler() { return _scheduler; }
    // The engine of views of untrusted content, from the same library; nullptr when none.
    UntrustedWebEngine* untrustedEngine();
    // Replaces it (tests; not owned).
    void setUntrustedEngine(UntrustedWebEngine* engine) { _untrusted = engine; }
    // The process's one hidden warm page (the main window tells it the user).
    WebEditorWarmup& warmup() { return *_warmup; }

    // Asked once, as the engine's library first loads, how the web layer draws on this display
    // (the process wiring answers from the platform); without it, with the GPU's GL.
    void setDisplayGl(std::function<WebLayerGl()> answer) { _displayGl = std::move(answer); }

    // The library's path among the usual places next to `programDir`; empty when none exists.
    static QString findLibrary(const QString& programDir);

private:
    static QString libraryPath();

    Scheduler& _scheduler;
    std::optional<EditorWebEngine*> _engine;
    std::optional<UntrustedWebEngine*> _untrusted;
    std::unique_ptr<QLibrary> _library;
    std::unique_ptr<WebEditorWarmup> _warmup;
    std::function<WebLayerGl()> _displayGl;
};


// Makes the process's GL share context that the web engine's views need, once, just before the
// engine's library loads: nothing before the web layer maps a GL driver. With `software` the
// context is never created (the engine reads only its format), so no GL driver is mapped.
void prepareWebLayerGl(WebLayerGl gl);

// Adds the web engine's process switches to QTWEBENGINE_CHROMIUM_FLAGS, after any set there: no
// unsandboxed zygote, a process kept only to fork helpers without a sandbox from (the few such
// helpers start on their own instead), which weighs about 10 MB once a document opens; and keeps
// QT_OPENGL_NO_SANITY_CHECK set (empty) for the web layer to fill over software GL. Called
// where the program starts, before any thread: the environment is not safe to add to later.
void addWebEngineProcessFlags();

// Whether the web editor runs here: not when TOLVIK_WEB_EDITOR is "off" (tests and screenshots
// set it), not without hosting or without the engine's library, not when the library lacks the
// editor page. Surfaces show their own read-only or plain fallbacks then.
bool webEditorSupportedFor(WebEditorHosting* hosting);
// The same answer as far as it is known without opening the engine's library (mapping it costs
// tens of megabytes): a surface that starts its editor only when the user reaches for it asks this.
bool webEditorMaySupport(const WebEditorHosting* hosting);
// The engine for untrusted content under the same switch; nullptr: views show their plain fallback.
UntrustedWebEngine* untrustedWebEngineFor(WebEditorHosting* hosting);

// Starts one hidden editor page when a document is about to open, so that the first real editor
// opens on a warm engine: on the first hover or selection of a document row, a followed document
// link, or a few seconds of idle on the documents screen. The engine costs tens of megabytes and
// its processes, so nothing of it loads on any other page: a session spent in chat or tasks never
// pays for it. The first real editor releases the page; another user replaces it.
class WebEditorWarmup
{
public:
    // How long the documents screen stays shown before the page starts.
    static constexpr qint64 kStartDelayMs = 3000;

    explicit WebEditorWarmup(WebEditorHosting& hosting);
    ~WebEditorWarmup();
    WebEditorWarmup(const WebEditorWarmup&) = delete;
    WebEditorWarmup& operator=(const WebEditorWarmup&) = delete;

    // The same user again changes nothing; another user (or none) releases the current page
    // first, and for a user a new one is wanted again.
    void forUser(const std::optional<QString>& userId);
    // The documents screen was shown (or left): shown for the delay, the page starts; left
    // before, the wait ends.
    void documentsShown(bool shown);
    // A document is about to open (its row hovered or selected, a link to it followed): the page
    // starts now, unless it runs or an editor already opened.
    void documentAboutToOpen();
    // A real editor opened: the hidden page ends, and none starts again for this user.
    void editorOpened();
    // Cancels the wait and ends the hidden page.
    void release();

    bool isWaiting() const { return _timer.isActive(); }
    bool isRunning() const { return static_cast<bool>(_page); }

private:
    bool wanted() const;
    void start();

    WebEditorHosting& _hosting;
    std::optional<QString> _userId;
    bool _haveUser = false;
    bool _documentsShown = false;
    bool _editorOpened = false;
    TimerHandle _timer;
    std::unique_ptr<EditorWarmPage> _page;
};

} // namespace tolvik
