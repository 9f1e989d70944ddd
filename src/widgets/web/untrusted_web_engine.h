#pragma once

// The seam to the web engine for content the app does not trust (uploaded HTML, SVG, images,
// outside pages). Abstract classes only: the engine's library implements them, tests fake them.

#include <QString>
#include <QUrl>

#include <memory>

class QWidget;

namespace tolvik {

// What one untrusted page tells its view. Only the main frame's own loads are reported.
class UntrustedWebPageEvents
{
public:
    virtual ~UntrustedWebPageEvents() = default;
    virtual void pageStarted() = 0;
    // The main frame finished; false only for a real failure (an abort is not reported).
    virtual void pageFinished(bool ok) = 0;
    // A main-frame navigation away from the loaded address, or a new window: cancelled.
    virtual void pageNavigationRefused(const QUrl& url) = 0;
    // What a browsing page (UntrustedWebPageOptions::browse) tells besides: the main frame's load
    // progress 0..100, its address after every navigation, and the title the page sets.
    virtual void pageProgress(int percent) { (void)percent; }
    virtual void pageAddressChanged(const QUrl& url) { (void)url; }
    virtual void pageTitleChanged(const QString& title) { (void)title; }
};

struct UntrustedWebPageOptions
{
    // Imported files run without script; outside web apps need it.
    bool javaScript = false;
    // An outside page the user reads: links followed inside it stay in the view (new windows
    // still go to the browser), and the page's address and title are told.
    bool browse = false;
    // Sent instead of the engine's own; empty keeps it.
    QString userAgent;
};

// One page in the shared off-the-record profile: no channel, no injected script, no local
// file access, loopback and private hosts refused.
class UntrustedWebPage
{
public:
    virtual ~UntrustedWebPage() = default;
    virtual QWidget* widget() = 0;
    virtual void load(const QUrl& url) = 0;
    // `html` as the page; `base` is the only address it counts as its own.
    virtual void setHtml(const QString& html, const QUrl& base) = 0;
    // The title the shown page set; empty when it set none.
    virtual QString title() const { return {}; }
};

class UntrustedWebEngine
{
public:
    virtual ~UntrustedWebEngine() = default;
    // `events` must outlive the page.
    virtual std::unique_ptr<UntrustedWebPage> createPage(QWidget* parent, UntrustedWebPageOptions options,
                                                         UntrustedWebPageEvents& events) = 0;
};

inline constexpr int kUntrustedWebEngineAbi = 2;
inline constexpr const char* kUntrustedWebEngineEntry = "tolvik_untrusted_web_engine";
using UntrustedWebEngineEntry = UntrustedWebEngine* (*)(int abi);

} // namespace tolvik
