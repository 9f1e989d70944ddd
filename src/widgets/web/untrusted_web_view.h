#pragma once

#include "widgets/web/untrusted_web_engine.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <memory>

class QLabel;
class QTextEdit;

namespace tolvik {

// Shows content the app does not trust: a file's signed address, an outside page or a generated
// HTML page. Navigations away from what was loaded never happen in the view: http and https go
// to the system browser (externalLinkRequested, then openWebLink), anything else is dropped.
// Without an engine it is a plain fallback: HTML pages as inert text, addresses as a notice.
class UntrustedWebView : public QWidget
{
    Q_OBJECT

public:
    static inline const QString kNoEngineText = QStringLiteral("This preview needs the web engine.");

    // `engine` may be null (the plain fallback). Not owned; must outlive the view.
    UntrustedWebView(UntrustedWebEngine* engine, UntrustedWebPageOptions options, QWidget* parent = nullptr);
    ~UntrustedWebView() override;

    // Only http and https addresses load; anything else is refused (false) and nothing changes.
    bool load(const QUrl& url);
    // A page of the app's own making (the code page); it runs under the same rules.
    void showHtml(const QString& html);

    bool hasEngine() const { return static_cast<bool>(_page); }
    bool isLoading() const { return _loading; }
    const QUrl& address() const { return _address; }
    // The title the page set (browsing pages only); empty before it set one.
    QString pageTitle() const;
    // The fallback's text widget (tests), null with an engine.
    QTextEdit* fallbackText() const { return _fallbackText; }
    // The page steps aside while a menu, picker or panel of its region is open.
    bool isCoveredByLayer() const { return _covered; }

Q_SIGNALS:
    void pageStarted();
    void pageFinished(bool ok);
    void externalLinkRequested(const QUrl& url);
    // Browsing pages only (UntrustedWebPageOptions::browse).
    void loadProgress(int percent);
    void addressChanged(const QUrl& url);
    void titleChanged(const QString& title);

protected:
    void showEvent(QShowEvent* event) override;

private:
    class Events;
    void refused(const QUrl& url);
    void showFallbackNotice();
    void followLayers();

    UntrustedWebPageOptions _options;
    std::unique_ptr<Events> _events;
    std::unique_ptr<UntrustedWebPage> _page;
    QTextEdit* _fallbackText = nullptr;
    QLabel* _fallbackNotice = nullptr;
    QUrl _address;
    bool _loading = false;
    bool _covered = false;
    QPointer<QObject> _layers;
};

} // namespace tolvik
