#include "screens/settings/account_parts.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "core/theme/theme_controller.h"
#include "providers/auth/auth_notifier.h"
#include "providers/client_update/update_feed_provider.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/presence/own_chosen_status_controller.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/users/user_service_provider.h"
#include "models/release/appcast_version_info.h"
#include "utils/async/alive_token.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/confirm_adaptive.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/people/person_avatar.h"
#include "widgets/pickers/status_picker.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/settings/settings_text.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/glyph_label.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStandardPaths>
#include <QUuid>
#include <QVBoxLayout>

#include <stdexcept>

namespace tolvik {

namespace account_parts_detail {

constexpr int kAvatarMaxSide = 512;
constexpr int kAvatarJpegQuality = 85;
constexpr char32_t kAccountPartsChevronGlyph = 0xE06F; // chevron-right
constexpr char32_t kAccountPartsCameraGlyph = 0xE064;  // camera
// The window width under which the pages leave room for the floating composer.
constexpr int kAccountPartsComposerWidth = 768;

} // namespace account_parts_detail

OwnStatusLook ownStatusLook(UserStatus status)
{
    switch (status) {
    case UserStatus::busy: return {QStringLiteral("busy"), QColor(0xFF, 0x9F, 0x0A)};
    case UserStatus::dnd: return {QStringLiteral("do not disturb"), QColor(0xFF, 0x45, 0x3A)};
    case UserStatus::inMeeting: return {QStringLiteral("in a meeting"), QColor(0x5E, 0x5C, 0xE6)};
    case UserStatus::online: return {QStringLiteral("online"), QColor(0x30, 0xD1, 0x58)};
    case UserStatus::inCall: return {QStringLiteral("in a call"), QColor(0xBF, 0x5A, 0xF2)};
    case UserStatus::away: return {QStringLiteral("away"), QColor(0xFF, 0xD6, 0x0A)};
    case UserStatus::offline: break;
    }
    return {QStringLiteral("offline"), QColor(0x8E, 0x8E, 0x93)};
}

QString ownStatusLine(UserStatus status, bool inCall)
{
    QString line = ownStatusLook(status).label;
    if (inCall && status != UserStatus::inCall)
        line += QStringLiteral(" · ") + ownStatusLook(UserStatus::inCall).label;
    return line;
}

QString appVersionText(const AppcastVersionInfo& info)
{
    return QStringLiteral("Version ") + info.version + QStringLiteral(" (Build ") + info.build + QLatin1Char(')');
}

std::optional<QString> displayNameProblem(const QString& text, const QString& blankMessage)
{
    const QString name = text.trimmed();
    if (name.isEmpty() && !blankMessage.isEmpty())
        return blankMessage;
    if (name.size() < 2)
        return QStringLiteral("Display name must be at least 2 characters");
    return std::nullopt;
}

void loadAccountVersion(QWidget* page, std::function<QCoro::Task<std::optional<AppcastVersionInfo>>()> latest,
                        std::function<void(std::optional<AppcastVersionInfo>)> done)
{
    spawn([](AliveGuard alive, std::function<QCoro::Task<std::optional<AppcastVersionInfo>>()> latest,
             std::function<void(std::optional<AppcastVersionInfo>)> done) -> QCoro::Task<void> {
        std::optional<AppcastVersionInfo> info = co_await latest();
        if (alive)
            done(std::move(info));
    }(AliveGuard(page), std::move(latest), std::move(done)), "account page version");
}

Json displayNameBody(const QString& name)
{
    Json body = Json::object();
    body["display_name"] = name.toStdString();
    return body;
}

std::optional<User> accountPageUser(StateContainer& state, const std::optional<User>& preview)
{
    if (preview)
        return preview;
    try {
        return state.read(authProvider).state().user;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

AccountPageScroll accountPageScroll(QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    auto* page = new QWidget(scroll);
    scroll->setWidget(page);
    auto* centre = new QHBoxLayout(page);
    centre->setContentsMargins(16, 16, 16, floatingComposerClearance(account_parts_detail::kAccountPartsComposerWidth));
    auto* holder = new QWidget(page);
    holder->setMaximumWidth(640);
    centre->addStretch(1);
    centre->addWidget(holder, 100);
    centre->addStretch(1);
    return {scroll, holder};
}

QWidget* renderAccountPhoto(QWidget* box, const AccountPhoto& photo, std::function<void()> onChange)
{
    for (QObject* child : box->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child)) {
            widget->hide();
            widget->deleteLater();
        }
    }
    const int side = photo.diameter;
    QWidget* face = nullptr;
    if (photo.picked) {
        face = new CirclePhoto(*photo.picked, side, box);
    } else {
        PersonAvatarConfig config;
        config.name = photo.user ? photo.user->displayName : QString();
        config.id = photo.user ? photo.user->id : QString();
        config.avatarUrl = photo.avatarUrl;
        config.diameter = side;
        face = new PersonAvatar(config, box);
    }
    face->setGeometry(0, 0, side, side);
    face->show();
    auto* change = new AppIconButton(account_parts_detail::kAccountPartsCameraGlyph, QStringLiteral("Change photo"), box);
    change->setObjectName(photo.changeName);
    change->setTinted(true);
    change->setBoxSize(28);
    change->setIconSize(14);
    change->setGeometry(side - 20, side - 20, 28, 28);
    change->setInteractionEnabled(photo.changeEnabled);
    QObject::connect(change, &AppInteraction::tapped, box, [onChange = std::move(onChange)] {
        if (onChange)
            onChange();
    });
    change->show();
    return face;
}

QString avatarUploadCopy(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        throw std::runtime_error(QString(QStringLiteral("The image could not be read: ") + reader.errorString()).toStdString());
    using account_parts_detail::kAvatarMaxSide;
    if (image.width() > kAvatarMaxSide || image.height() > kAvatarMaxSide)
        image = image.scaled(kAvatarMaxSide, kAvatarMaxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // JPEG has no transparency: flatten onto white rather than black.
    if (image.hasAlphaChannel()) {
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        painter.end();
        image = flat;
    }
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    QDir().mkpath(folder);
    const QString target = folder + QStringLiteral("/avatar-") + QUuid::createUuid().toString(QUuid::WithoutBraces)
        + QStringLiteral(".jpg");
    if (!image.save(target, "JPEG", account_parts_detail::kAvatarJpegQuality))
        throw std::runtime_error("The image could not be saved");
    return target;
}

AccountImagePicker systemAccountImagePicker()
{
    return [](QWidget* context) -> std::optional<QString> {
        const QString chosen = QFileDialog::getOpenFileName(context, QStringLiteral("Choose a photo"), QString(),
                                                            QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.bmp *.gif)"));
        if (chosen.isEmpty())
            return std::nullopt;
        return avatarUploadCopy(chosen);
    };
}

AccountNote snackAccountNote(QWidget* anchor)
{
    QPointer<QWidget> guard(anchor);
    return [guard](const QString& text, bool error, qint64 durationMs) {
        if (!guard)
            return;
        if (SnackBarHost* host = SnackBarHost::forWidget(guard)) {
            SnackBarRequest request;
            request.text = text;
            request.durationMs = durationMs;
            request.tone = error ? SnackBarTone::failure : SnackBarTone::plain;
            host->show(request);
        }
    };
}

void AccountPageServices::fillDefaults(StateContainer& state, QWidget* anchor)
{
    if (!edits.updateUser)
        edits = OwnProfileEdits::forWindow(state);
    if (!latestVersion)
        latestVersion = windowLatestVersion(state);
    if (!pickImage)
        pickImage = systemAccountImagePicker();
    if (!note)
        note = snackAccountNote(anchor);
}

bool AccountPageServices::gamificationOn(StateContainer& state) const
{
    try {
        return gamification ? gamification() : state.read(isGamificationAvailableProvider).state();
    } catch (const std::exception&) {
        return false;
    }
}

QCoro::Task<void> accountSignOut(QPointer<AuthNotifier> auth)
{
    QPointer<AuthNotifier> holder = auth;
    if (!holder)
        throw std::runtime_error("The sign-in state is gone");
    co_await holder->signOut();
}

PanelRoute* openBlockingProgress(QWidget* context)
{
    AdaptivePanelOptions options;
    options.barrierDismissible = false;
    PanelRoute* route = openAdaptivePanel(
        context,
        [](PanelRoute&) -> QWidget* {
            auto* box = new QWidget();
            box->setObjectName(QStringLiteral("account-progress"));
            auto* line = new QVBoxLayout(box);
            line->setContentsMargins(24, 24, 24, 24);
            line->addWidget(new AppSpinner(AppSpinnerSize::lg, box), 0, Qt::AlignCenter);
            return box;
        },
        options);
    if (route)
        route->setDismissible(false);
    return route;
}

namespace account_parts_detail {

void closeProgress(const QPointer<PanelRoute>& route)
{
    if (route && !route->isFinished()) {
        route->setDismissible(true);
        route->dismiss();
    }
}

} // namespace account_parts_detail

QCoro::Task<void> runLogoutFlow(QPointer<QWidget> page, LogoutFlow flow)
{
    if (!page)
        co_return;
    ConfirmAdaptiveOptions ask;
    ask.destructive = true;
    const bool yes = co_await confirmAdaptive(page, QStringLiteral("Logout"),
                                              QStringLiteral("Are you sure you want to logout from your account?"),
                                              QStringLiteral("Logout"), ask);
    if (!yes || !page)
        co_return;
    QPointer<PanelRoute> progress(openBlockingProgress(page));
    std::exception_ptr failure;
    try {
        co_await stopSessionServices(flow.stops);
        co_await flow.signOut();
    } catch (...) {
        failure = std::current_exception();
    }
    account_parts_detail::closeProgress(progress);
    if (failure) {
        if (page && flow.note)
            flow.note(QStringLiteral("Error logging out: ") + exceptionText(failure), true, 3000);
        co_return;
    }
    // The page asking is built over the session that just ended and is gone by now: the
    // sign-in screen comes all the same.
    if (flow.go)
        flow.go(QStringLiteral("/auth"));
}

void showVersionDescription(QWidget* context, const AppcastVersionInfo& info)
{
    const QString title = appVersionText(info);
    const QString description = info.description;
    openAdaptivePanel(context, [title, description](PanelRoute& route) -> QWidget* {
        QPointer<PanelRoute> guard(&route);
        auto* scroll = new QScrollArea();
        scroll->setObjectName(QStringLiteral("version-description"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setMaximumHeight(320);
        auto* text = new SettingsText(description, SettingsText::Role::body, {}, scroll);
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        scroll->setWidget(text);
        auto* close = new AppButton(QStringLiteral("Close"));
        close->setObjectName(QStringLiteral("version-close"));
        close->setVariant(AppButtonVariant::ghost);
        QObject::connect(close, &AppInteraction::tapped, close, [guard] {
            if (guard)
                guard->close(true);
        });
        return new AdaptivePanel(AdaptivePanel::titleText(title), scroll, {close}, 420, 0, false, true);
    });
}

CirclePhoto::CirclePhoto(const QString& path, int diameter, QWidget* parent)
    : QWidget(parent), _path(path), _image(path)
{
    setObjectName(QStringLiteral("picked-photo"));
    setFixedSize(diameter, diameter);
}

void CirclePhoto::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addEllipse(QRectF(rect()));
    painter.setClipPath(clip);
    if (_image.isNull()) {
        painter.fillRect(rect(), currentTokens().ink(8));
        return;
    }
    // Cover the circle: scale the shorter side to fit, crop the rest.
    const QSize scaled = _image.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
    const QRect target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(), scaled.height());
    painter.drawImage(target, _image);
}

OwnStatusRow::OwnStatusRow(StateContainer& state, QWidget* parent) : QWidget(parent), _state(state)
{
    setObjectName(QStringLiteral("own-status-row"));
    setCursor(Qt::PointingHandCursor);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(44, 12, 16, 12);
    line->setSpacing(10);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* caption = new SettingsText(QStringLiteral("Showing as"), SettingsText::Role::caption,
                                     [](const AppTokens& t) { return t.ink(50); }, this);
    texts->addWidget(caption);
    _label = new SettingsText(QString(), SettingsText::Role::body, {}, this);
    _label->setObjectName(QStringLiteral("own-status-label"));
    texts->addWidget(_label);
    line->addLayout(texts, 1);
    auto* chevron = new GlyphLabel(account_parts_detail::kAccountPartsChevronGlyph, 14, [] { return currentTokens().ink(40); }, this);
    line->addWidget(chevron, 0, Qt::AlignVCenter);
    try {
        listen(state.read(ownStatusProvider), this, [this](const UserStatus&) { render(); });
        listen(state.read(ownActivityProvider), this, [this](const std::optional<UserActivity>&) { render(); });
    } catch (const std::exception&) {
        // Without presence the row shows the default status.
    }
    render();
}

QString OwnStatusRow::statusLine() const
{
    return _label->text();
}

void OwnStatusRow::render()
{
    UserStatus status = UserStatus::offline;
    bool inCall = false;
    try {
        status = _state.read(ownStatusProvider).state();
        inCall = _state.read(ownActivityProvider).state() == UserActivity::inCall;
    } catch (const std::exception&) {
        // As in the constructor.
    }
    _colour = ownStatusLook(status).colour;
    _label->setText(ownStatusLine(status, inCall));
    update();
}

void OwnStatusRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(_colour);
    painter.drawEllipse(QRectF(18, height() / 2.0 - 6, 12, 12));
}

void OwnStatusRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    bool inCall = false;
    try {
        inCall = _state.read(ownActivityProvider).state() == UserActivity::inCall;
        spawn(showStatusPicker(this, _state.read(ownChosenStatusProvider), inCall), "account.statusPicker");
    } catch (const std::exception&) {
        // No presence in this window: nothing to choose.
    }
}

} // namespace tolvik
