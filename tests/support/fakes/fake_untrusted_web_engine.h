#pragma once

#include "widgets/web/untrusted_web_engine.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <vector>

namespace tolvik::test {

// An untrusted page the test drives: it records what it was asked to show and reports the
// main-frame events the test makes it report.
class FakeUntrustedPage final : public UntrustedWebPage
{
public:
    // `live` lists the pages alive; an engine may end before its pages (a test's window holds them).
    FakeUntrustedPage(QWidget* parent, UntrustedWebPageOptions options, UntrustedWebPageEvents& events,
                      const std::shared_ptr<std::vector<FakeUntrustedPage*>>& live)
        : options(options), _widget(new QWidget(parent)), _events(events), _live(live)
    {
        live->push_back(this);
    }
    ~FakeUntrustedPage() override
    {
        if (const auto live = _live.lock())
            std::erase(*live, this);
        delete _widget;
    }

    QWidget* widget() override { return _widget; }
    void load(const QUrl& url) override { loads << url; }
    void setHtml(const QString& html, const QUrl&) override { pages << html; }

    void start() { _events.pageStarted(); }
    void finish(bool ok) { _events.pageFinished(ok); }
    void refuse(const QUrl& url) { _events.pageNavigationRefused(url); }
    void progress(int percent) { _events.pageProgress(percent); }
    // A navigation inside a browsing page: its address, then the title the page sets.
    void navigate(const QUrl& url, const QString& title)
    {
        shownTitle = title;
        _events.pageAddressChanged(url);
        _events.pageTitleChanged(title);
    }
    QString title() const override { return shownTitle; }

    UntrustedWebPageOptions options;
    QList<QUrl> loads;
    QStringList pages;
    QString shownTitle;

private:
    QWidget* _widget;
    UntrustedWebPageEvents& _events;
    std::weak_ptr<std::vector<FakeUntrustedPage*>> _live;
};

class FakeUntrustedWebEngine final : public UntrustedWebEngine
{
public:
    std::unique_ptr<UntrustedWebPage> createPage(QWidget* parent, UntrustedWebPageOptions options,
                                                 UntrustedWebPageEvents& events) override
    {
        ++made;
        return std::make_unique<FakeUntrustedPage>(parent, options, events, _live);
    }
    FakeUntrustedPage* last() const { return _live->empty() ? nullptr : _live->back(); }
    bool noPageLive() const { return _live->empty(); }

    int made = 0;

private:
    std::shared_ptr<std::vector<FakeUntrustedPage*>> _live = std::make_shared<std::vector<FakeUntrustedPage*>>();
};

} // namespace tolvik::test
