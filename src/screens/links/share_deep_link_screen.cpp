#include "screens/links/share_deep_link_screen.h"

#include "core/links/internal_links.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/documents/document.h"
#include "providers/documents/open_documents.h"
#include "providers/links/link_targets.h"
#include "providers/state/state_container.h"
#include "providers/connectivity/connectivity_notifier.h"
#include "providers/state/window_owners.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/async/with_timeout.h"
#include "utils/json/json.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/themed_label.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

namespace tolvik {

namespace share_deep_link_screen {

constexpr char32_t kShareLinkAlertGlyph = 0xE19C;

ThemedLabel* shareLinkLabel(const QString& text, const TextStyle& style, ColorRole role, QWidget* parent)
{
    auto* label = new ThemedLabel(
        text, [style] { return style.toFont(); }, [role] { return currentTokens().color(role); }, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The alert mark of a failed link, in the error colour at 60 %.
class ShareLinkAlertMark final : public QWidget
{
public:
    explicit ShareLinkAlertMark(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("shareLinkAlert"));
        setFixedSize(32, 32);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor color = currentTokens().color(ColorRole::Error);
        color.setAlphaF(0.6f);
        paintAppGlyph(painter, QRectF(rect()), kShareLinkAlertGlyph, 32, color);
    }
};

// What the answer names; a member of the wrong type fails the whole answer.
struct ShareLinkTarget
{
    std::optional<QString> type;
    std::optional<QString> id;
};

const Json* shareLinkMember(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

std::optional<QString> shareLinkText(const Json* parent, const char* key)
{
    if (!parent)
        return std::nullopt;
    if (!parent->is_object())
        throw std::runtime_error("share link: not an object");
    const Json* value = shareLinkMember(*parent, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw std::runtime_error("share link: not a text");
    return QString::fromStdString(value->get<std::string>());
}

ShareLinkTarget shareLinkTarget(const Json& answer)
{
    if (!answer.is_object())
        throw std::runtime_error("share link: answer is not an object");
    return ShareLinkTarget{shareLinkText(shareLinkMember(answer, "share"), "resource_type"),
                           shareLinkText(shareLinkMember(answer, "resource"), "id")};
}

Json shareLinkResource(const Json& answer)
{
    const Json* resource = shareLinkMember(answer, "resource");
    return resource ? *resource : Json();
}

} // namespace share_deep_link_screen

ShareLinkGate shareLinkGate(bool hasSavedUser, bool online)
{
    if (!hasSavedUser)
        return ShareLinkGate::signIn;
    return online ? ShareLinkGate::resolve : ShareLinkGate::offline;
}

ShareDeepLinkScreen::ShareDeepLinkScreen(StateContainer& state, QString token,
                                         std::function<void(const QString&)> replace, ShareLinkDeps deps,
                                         QWidget* parent)
    : QWidget(parent)
    , _state(&state)
    , _token(std::move(token))
    , _replace(std::move(replace))
    , _deps(std::move(deps))
{
    setObjectName(QStringLiteral("shareDeepLinkScreen"));
    _page = new QVBoxLayout(this);
    _page->setContentsMargins(24, 24, 24, 24);
    _page->addStretch(1);
    _page->addStretch(1);
    rebuild();
    // After the first frame; resolve() itself guards against a second start.
    QTimer::singleShot(0, this, [this] { spawn(resolve(), "links.share.resolve"); });
}

ShareDeepLinkScreen::~ShareDeepLinkScreen() = default;

void ShareDeepLinkScreen::showError(const QString& sentence)
{
    _started = true;
    _error = sentence;
    rebuild();
}

QCoro::Task<void> ShareDeepLinkScreen::resolve()
{
    using share_deep_link_screen::ShareLinkTarget;
    if (_started)
        co_return;
    _started = true;
    QPointer<ShareDeepLinkScreen> self(this);
    const bool hasSavedUser = _deps.hasSavedUser ? _deps.hasSavedUser()
                                                 : linkSignInSaved(*_state);
    const bool online = _state->read(connectivityProvider).state();
    switch (shareLinkGate(hasSavedUser, online)) {
    case ShareLinkGate::signIn:
        showError(QStringLiteral("Sign in to open this link"));
        co_return;
    case ShareLinkGate::offline:
        showError(QStringLiteral("You are offline — reconnect to open this link"));
        co_return;
    case ShareLinkGate::resolve:
        break;
    }

    // The link is read by the window's account when one is open.
    QCoro::Task<Json> asking = _deps.resolve ? _deps.resolve(_token) : linkedShare(*_state, _token);
    std::optional<Json> answer;
    QString failure;
    try {
        answer = co_await withTimeout(std::move(asking), kResolveTimeoutMs);
    } catch (const TimeoutError&) {
        failure = QStringLiteral("Could not reach the server — try again");
    } catch (const std::exception&) {
        failure = QStringLiteral("Could not open share link");
    }
    if (!self)
        co_return;
    if (!answer) {
        self->showError(failure);
        co_return;
    }
    ShareLinkTarget target;
    try {
        target = share_deep_link_screen::shareLinkTarget(*answer);
    } catch (const std::exception&) {
        self->showError(QStringLiteral("Could not open share link"));
        co_return;
    }
    if (!target.type || !target.id) {
        self->showError(QStringLiteral("Invalid share link"));
        co_return;
    }
    // Exact: "Task" is not a task.
    if (*target.type == u"document")
        self->openSharedDocument(share_deep_link_screen::shareLinkResource(*answer));
    else if (*target.type == u"task")
        self->leaveFor(taskRoute(*target.id));
    else
        self->showError(QStringLiteral("Unsupported resource type: ") + *target.type);
}

void ShareDeepLinkScreen::openSharedDocument(const Json& resource)
{
    const std::optional<Document> document = Document::tryFromJson(resource, windowNow(*_state));
    if (!document) {
        showError(QStringLiteral("Could not open document"));
        return;
    }
    _state->read(openDocumentsProvider).open(*document);
    leaveFor(QStringLiteral("/documents"));
}

void ShareDeepLinkScreen::leaveFor(const QString& location)
{
    // The route change may delete this page: call through a copy, touch nothing after.
    const std::function<void(const QString&)> replace = _replace;
    replace(location);
}

void ShareDeepLinkScreen::rebuild()
{
    using share_deep_link_screen::shareLinkLabel;
    if (_content) {
        _page->removeWidget(_content);
        _content->hide();
        _content->deleteLater();
    }
    _content = new QWidget(this);
    auto* layout = new QVBoxLayout(_content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (_error.isEmpty()) {
        _content->setObjectName(QStringLiteral("shareLinkWaiting"));
        auto* spinner = new AppSpinner(AppSpinnerSize::lg, _content);
        spinner->setFixedSize(24, 24);
        layout->addWidget(spinner, 0, Qt::AlignHCenter);
        layout->addSpacing(16);
        auto* waiting = shareLinkLabel(QStringLiteral("Opening shared content..."), AppleTypography::bodyStyle(),
                                       ColorRole::TextSecondary, _content);
        waiting->setObjectName(QStringLiteral("shareLinkWaitingText"));
        layout->addWidget(waiting);
    } else {
        _content->setObjectName(QStringLiteral("shareLinkFailed"));
        layout->addWidget(new share_deep_link_screen::ShareLinkAlertMark(_content), 0, Qt::AlignHCenter);
        layout->addSpacing(16);
        auto* sentence = shareLinkLabel(_error, AppleTypography::titleStyle(), ColorRole::Error, _content);
        sentence->setObjectName(QStringLiteral("shareLinkError"));
        layout->addWidget(sentence);
        layout->addSpacing(24);
        auto* home = new AppButton(QStringLiteral("Go home"), _content);
        home->setObjectName(QStringLiteral("shareLinkGoHome"));
        home->setVariant(AppButtonVariant::ghost);
        connect(home, &AppInteraction::tapped, this, [this] { leaveFor(QStringLiteral("/")); });
        layout->addWidget(home, 0, Qt::AlignHCenter);
    }
    _page->insertWidget(1, _content);
    _content->show();
}

} // namespace tolvik
