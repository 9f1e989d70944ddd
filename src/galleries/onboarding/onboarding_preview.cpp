#include "galleries/onboarding/onboarding_preview.h"

#include "providers/state/state_container.h"
#include "screens/onboarding/onboarding_screen.h"

#include <QVBoxLayout>

namespace tolvik {

namespace {

// Owns the window state the page reads; the page goes first.
class OnboardingPreviewHost final : public QWidget
{
public:
    OnboardingPreviewHost()
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        OnboardingScreenDeps deps;
        deps.backendUrl = [] { return QStringLiteral("http://127.0.0.1:9"); };
        _page = new OnboardingScreen(_state, {}, std::move(deps));
        layout->addWidget(_page);
        _page->showForPreview();
    }
    ~OnboardingPreviewHost() override { delete _page; }

private:
    StateContainer _state;
    OnboardingScreen* _page = nullptr;
};

} // namespace

std::unique_ptr<QWidget> makeOnboardingScreenPreview(bool stacked)
{
    auto host = std::make_unique<OnboardingPreviewHost>();
    if (stacked)
        host->resize(720, 900);
    else
        host->resize(1180, 720);
    return host;
}

} // namespace tolvik
