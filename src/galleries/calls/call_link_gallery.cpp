#include "galleries/calls/call_link_gallery.h"

#include "screens/calls/call_deep_link_screen.h"
#include "utils/async/spawn.h"

#include <QVBoxLayout>

namespace tolvik {
namespace {

// A still picture: no timer fires and nothing is answered.
class CallLinkGalleryScheduler final : public Scheduler
{
public:
    TimerHandle singleShot(qint64, std::function<void()>) override { return TimerHandle(std::make_shared<bool>(false)); }
    TimerHandle periodic(qint64, std::function<void()>) override { return TimerHandle(std::make_shared<bool>(false)); }
};

class CallLinkGalleryRing final : public SystemCallManager
{
public:
    QCoro::Task<void> applyCallStandDown(QString, QString, QString) override { co_return; }
};

class CallLinkGalleryAnswers final : public CallAnswerCoordinator
{
public:
    QCoro::Task<AcceptOutcome> accept(QString, AcceptSurface, std::optional<QString>) override
    {
        co_return AcceptOutcome{};
    }
};

class CallLinkGalleryNavigator final : public CallScreenNavigator
{
public:
    bool showConnecting(bool, std::optional<QString>, std::optional<QString>, QString, QString) override { return false; }
    void dismissConnecting(QString) override {}
    QCoro::Task<void> openAcceptedCall(bool, QString, QString, Json, std::optional<QString>,
                                       std::optional<QString>) override
    {
        co_return;
    }
};

class CallLinkGalleryPage final : public QWidget
{
public:
    CallLinkGalleryPage()
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        const QHash<QString, QString> query{{QStringLiteral("caller_id"), QStringLiteral("u-ana")},
                                            {QStringLiteral("caller_name"), QStringLiteral("Ana Lee")},
                                            {QStringLiteral("call_type"), QStringLiteral("video")}};
        CallDeepLinkPorts ports{_scheduler,
                                _answers,
                                _ring,
                                _navigator,
                                [](const QString&) { return false; },
                                [] { return false; },
                                [] { return std::optional<QString>(QStringLiteral("u-me")); },
                                [](const QString&) {},
                                []() -> QCoro::Task<void> { co_return; },
                                [](const QString&) {}};
        layout->addWidget(
            new CallDeepLinkScreen(CallDeepLinkArgs::fromLink(QStringLiteral("s-gallery"), query), std::move(ports)));
    }

    // The page goes before the stand-ins it answers through.
    ~CallLinkGalleryPage() override { qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)); }

private:
    CallLinkGalleryScheduler _scheduler;
    CallLinkGalleryRing _ring;
    CallLinkGalleryAnswers _answers;
    CallLinkGalleryNavigator _navigator;
};

} // namespace

std::unique_ptr<QWidget> createCallLinkGallery()
{
    return std::make_unique<CallLinkGalleryPage>();
}

} // namespace tolvik
