#include "galleries/connectors/github_route_row_gallery.h"

#include "providers/features/workspace_source.h"
#include "providers/room_info/room_ways_in_provider.h"
#include "providers/state/state_container.h"
#include "services/ways_in/ways_in_service.h"
#include "utils/async/completer.h"
#include "utils/prefs/preferences.h"
#include "screens/room_info/ways_in/github_route_row.h"

#include <QTemporaryDir>
#include <QVBoxLayout>

namespace tolvik {

namespace {

GitHubInstallation githubGalleryInstallation(const char* id, const char* login, bool suspended = false)
{
    GitHubInstallation installation;
    installation.id = QString::fromLatin1(id);
    installation.accountLogin = QString::fromLatin1(login);
    installation.accountType = QStringLiteral("Organization");
    installation.suspended = suspended;
    return installation;
}

class GitHubGalleryWaysInService final : public WaysInService
{
public:
    GitHubGalleryWaysInService(Preferences* prefs, bool answers) : WaysInService({}, nullptr, nullptr, prefs), _answers(answers)
    {
    }

    QCoro::Task<GitHubInstallations> githubInstallations(QString) override
    {
        if (!_answers) {
            // Never answered: the row stays on "Checking…".
            const Completer<GitHubInstallations> pending = _pending;
            co_return co_await pending.task();
        }
        co_return GitHubInstallations{true, true,
                                      {githubGalleryInstallation("l1", "acme-labs"),
                                       githubGalleryInstallation("l2", "octo-tools"),
                                       githubGalleryInstallation("l3", "old-org", true)}};
    }
    QCoro::Task<QList<EventSource>> listRoomSources(QString) override { co_return QList<EventSource>(); }

private:
    bool _answers;
    Completer<GitHubInstallations> _pending;
};

} // namespace

GitHubRouteRowGallery::GitHubRouteRowGallery(QString look, QWidget* parent)
    : QWidget(parent), _dir(std::make_unique<QTemporaryDir>())
{
    _prefs = std::make_unique<Preferences>(_dir->filePath(QStringLiteral("prefs.json")));
    _service = std::make_unique<GitHubGalleryWaysInService>(_prefs.get(), look != QLatin1String("checking"));
    WaysInService* service = _service.get();
    _root = std::make_unique<StateContainer>();
    _state = std::make_unique<StateContainer>(
        *_root, std::vector<ProviderOverride>{
                    waysInServiceProvider.overrideWith(
                        [service](StateContainer&) { return std::make_unique<AccountServiceNotifier<WaysInService>>(service); }),
                    signedInUserIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("u-me"))),
                    roomWaysInProvider.inScope()});

    std::optional<EventSource> source;
    if (look == QLatin1String("accepting")) {
        EventSource route;
        route.id = QStringLiteral("g1");
        route.slug = QStringLiteral("github");
        route.displayName = QStringLiteral("GitHub");
        route.roomId = QStringLiteral("r-eng");
        route.accepting = true;
        source = route;
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    auto* row = new GitHubRouteRow(*_state, QStringLiteral("r-eng"), QStringLiteral("t-acme"), source, this);
    row->setMaximumWidth(420);
    column->addWidget(row);
    column->addStretch(1);
    resize(480, 200);
}

GitHubRouteRowGallery::~GitHubRouteRowGallery()
{
    _state.reset();
    _root.reset();
}

} // namespace tolvik
