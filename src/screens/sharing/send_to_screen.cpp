#include "screens/sharing/send_to_screen.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/sharing/shared_item.h"
#include "providers/auth/auth_notifier.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/sharing/share_caption_mentions.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/users/user_cache_notifier.h"
#include "models/chat/rooms/chat_room_extensions.h"
#include "screens/sharing/share_compose_chat_list.h"
#include "screens/chat/views/picking/share_picker_rows.h"
#include "screens/sharing/share_caption_mention_picker.h"
#include "providers/sharing/share_mention_search.h"
#include "screens/sharing/share_compose_screen.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "widgets/common/bottom_band.h"
#include "widgets/common/held_rows.h"
#include "widgets/common/keyed_list.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_search_field.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/controls/picture_rect.h"
#include "widgets/ui/controls/pressable.h"
#include "widgets/ui/text/text_controller.h"
#include "widgets/ui/motion/window_resize_follower.h"
#include "widgets/ui/text/themed_label.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kSendToGroupGlyph = 0xE1A4;
constexpr char32_t kSendToPersonGlyph = 0xE19F;
constexpr char32_t kSendToCheckGlyph = 0xE06C;
constexpr char32_t kSendToChevronGlyph = 0xE06D;
constexpr char32_t kSendToImageGlyph = 0xE0F6;
constexpr char32_t kSendToVideoGlyph = 0xE1A5;
constexpr char32_t kSendToLinkGlyph = 0xE102;
constexpr char32_t kSendToFileGlyph = 0xE0C0;
constexpr char32_t kSendToFilesGlyph = 0xE0CC;
constexpr char32_t kSendToTextGlyph = 0xE0CC;
constexpr char32_t kSendToSendGlyph = 0xE152;

QColor sendToPrimary()
{
    const ColorScheme& scheme = ThemeController::instance().theme().colorScheme;
    return scheme.primary.isValid() ? scheme.primary : currentTokens().color(ColorRole::Accent);
}

char32_t sendToTypeGlyph(const QString& type)
{
    if (type == u"image")
        return kSendToImageGlyph;
    if (type == u"video")
        return kSendToVideoGlyph;
    if (type == u"url")
        return kSendToLinkGlyph;
    if (type == u"file")
        return kSendToFileGlyph;
    if (type == u"multiple")
        return kSendToFilesGlyph;
    return kSendToTextGlyph;
}

bool sendToCaptionKind(const QString& kind)
{
    return kind == u"group" || kind == u"team" || kind == u"project" || kind == u"task" || kind == u"document";
}

bool sendToNoSource(const std::optional<QString>& source)
{
    return !source || source->isEmpty();
}

// The 52-point square of the preview: the first picture, else the type's icon.
class SendToPreviewTile final : public QWidget
{
public:
    SendToPreviewTile(QImage image, char32_t glyph) : _image(std::move(image)), _glyph(glyph) { setFixedSize(52, 52); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 12, 12);
        painter.setClipPath(clip);
        QColor tint = sendToPrimary();
        tint.setAlphaF(0.12);
        painter.fillRect(rect(), tint);
        if (_image.isNull()) {
            paintAppGlyph(painter, QRectF(rect()), _glyph, 24, sendToPrimary());
            return;
        }
        painter.drawImage(pictureRect(_image.size(), QRectF(rect())), _image, QRectF(_image.rect()));
    }

private:
    QImage _image;
    char32_t _glyph;
};

// A team's square tile: the personal space's icon, or the team's initial.
void sendToPaintTeamTile(QPainter& painter, const QRectF& box, const SendToTeam& team)
{
    QPainterPath path;
    path.addRoundedRect(box, box.width() * 0.26, box.width() * 0.26);
    QColor tint = sendToPrimary();
    tint.setAlphaF(team.isPersonal ? 0.16 : 0.22);
    painter.fillPath(path, tint);
    if (team.isPersonal) {
        paintAppGlyph(painter, box, kSendToPersonGlyph, box.width() * 0.52, sendToPrimary());
        return;
    }
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(std::max(1, int(box.width() * 0.4)));
    painter.setFont(font);
    painter.setPen(sendToPrimary());
    painter.drawText(box, Qt::AlignCenter, team.initial);
}

// A team's tile on its own (the team picker's lines).
class SendToTeamTile final : public QWidget
{
public:
    SendToTeamTile(SendToTeam team, int size) : _team(std::move(team)) { setFixedSize(size, size); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        sendToPaintTeamTile(painter, QRectF(rect()), _team);
    }

private:
    SendToTeam _team;
};

// The check mark of the current team's line.
class SendToCheckMark final : public QWidget
{
public:
    SendToCheckMark() { setFixedSize(20, 20); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintAppGlyph(painter, QRectF(rect()), kSendToCheckGlyph, 16, sendToPrimary());
    }
};

class SendToTeamSelector final : public QWidget
{
public:
    explicit SendToTeamSelector(std::function<void()> onTap) : _onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("send-to-team-selector"));
        setFixedHeight(60);
        setCursor(Qt::PointingHandCursor);
    }
    void setTeam(const SendToTeam& team)
    {
        _team = team;
        update();
    }
    QString countText() const
    {
        return _team.isPersonal ? QString::number(_team.chats.size()) + QStringLiteral(" chats")
                                : QString::number(_team.members.size()) + QStringLiteral(" members");
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF frame = QRectF(rect()).adjusted(12.5, 4.5, -12.5, -4.5);
        painter.setPen(QPen(tokens.color(ColorRole::Border), 1));
        painter.setBrush(tokens.color(ColorRole::RaisedSurface));
        painter.drawRoundedRect(frame, 12, 12);
        sendToPaintTeamTile(painter, QRectF(frame.left() + 10, frame.center().y() - 19, 38, 38), _team);
        QFont small = AppleTypography::role(AppleTypography::regular(), 9).toFont();
        small.setWeight(QFont::DemiBold);
        small.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        QFont name = AppleTypography::role(AppleTypography::regular(), 13).toFont();
        name.setWeight(QFont::DemiBold);
        const QString count = countText();
        const double countWidth = QFontMetricsF(font()).horizontalAdvance(count) + 8;
        const double textLeft = frame.left() + 58;
        const double textRight = frame.right() - 32 - countWidth;
        painter.setFont(small);
        painter.setPen(tokens.color(ColorRole::TextSecondary));
        painter.drawText(QRectF(textLeft, frame.top() + 8, textRight - textLeft, 16), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("CURRENT TEAM"));
        painter.setFont(name);
        painter.setPen(tokens.color(ColorRole::TextPrimary));
        painter.drawText(QRectF(textLeft, frame.top() + 24, textRight - textLeft, 20), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(name).elidedText(_team.name, Qt::ElideRight, textRight - textLeft));
        painter.setFont(font());
        painter.setPen(tokens.color(ColorRole::TextSecondary));
        painter.drawText(QRectF(textRight, frame.top(), countWidth, frame.height()), Qt::AlignRight | Qt::AlignVCenter,
                         count);
        paintAppGlyph(painter, QRectF(frame.right() - 30, frame.center().y() - 10, 20, 20), kSendToChevronGlyph, 14,
                      tokens.color(ColorRole::TextSecondary));
    }

private:
    SendToTeam _team;
    std::function<void()> _onTap;
};

// One row: picture, name, subtitle and the check circle; a tap toggles it.
class SendToRow final : public QWidget
{
public:
    SendToRow(SendToChat chat, bool selected, QImage avatar, std::function<void()> onTap)
        : _chat(std::move(chat)), _selected(selected), _avatar(std::move(avatar)), _onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("send-to-row"));
        setFixedHeight(64);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override { return {320, 64}; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        const QColor primary = sendToPrimary();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (_selected) {
            QColor tint = primary;
            tint.setAlphaF(0.08);
            painter.fillRect(rect(), tint);
        }
        const QRectF picture(16, (height() - 44) / 2.0, 44, 44);
        painter.setPen(Qt::NoPen);
        if (_chat.isGroup) {
            QColor fill = primary;
            fill.setAlphaF(0.16);
            painter.setBrush(fill);
            painter.drawEllipse(picture);
            paintAppGlyph(painter, picture, kSendToGroupGlyph, 20, primary);
        } else if (!_avatar.isNull()) {
            QPainterPath circle;
            circle.addEllipse(picture);
            painter.save();
            painter.setClipPath(circle);
            painter.drawImage(pictureRect(_avatar.size(), picture), _avatar, QRectF(_avatar.rect()));
            painter.restore();
        } else {
            painter.setBrush(primary);
            painter.drawEllipse(picture);
            QFont bold = font();
            bold.setBold(true);
            bold.setPointSizeF(14);
            painter.setFont(bold);
            painter.setPen(ThemeController::instance().theme().colorScheme.onPrimary.isValid()
                               ? ThemeController::instance().theme().colorScheme.onPrimary
                               : QColor(Qt::white));
            const QString initials = _chat.initials();
            painter.drawText(picture, Qt::AlignCenter, initials.isEmpty() ? QStringLiteral("?") : initials.left(1).toUpper());
        }
        const double left = 72;
        const double right = width() - 16 - 26 - 12;
        QFont name = AppleTypography::role(AppleTypography::regular(), 13).toFont();
        name.setWeight(QFont::DemiBold);
        painter.setFont(name);
        painter.setPen(tokens.color(ColorRole::TextPrimary));
        const bool subtitled = !_chat.subtitle.isEmpty();
        const QRectF nameBox(left, subtitled ? 12 : 0, right - left, subtitled ? 20 : height());
        painter.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(name).elidedText(_chat.name, Qt::ElideRight, nameBox.width()));
        if (subtitled) {
            QFont sub = AppleTypography::role(AppleTypography::regular(), 11).toFont();
            painter.setFont(sub);
            painter.setPen(tokens.color(ColorRole::TextSecondary));
            const QRectF subBox(left, 33, right - left, 18);
            painter.drawText(subBox, Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetricsF(sub).elidedText(_chat.subtitle, Qt::ElideRight, subBox.width()));
        }
        const QRectF check(width() - 16 - 26, (height() - 26) / 2.0, 26, 26);
        if (_selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(primary);
            painter.drawEllipse(check);
            paintAppGlyph(painter, check, kSendToCheckGlyph, 15, QColor(Qt::white));
        } else {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(tokens.color(ColorRole::Border), 2));
            painter.drawEllipse(check.adjusted(1, 1, -1, -1));
        }
    }

private:
    SendToChat _chat;
    bool _selected;
    QImage _avatar;
    std::function<void()> _onTap;
};


// The phone-like bar at the bottom edge.
// The phone's home indicator; a desktop-wide window has none, as the dialog
// form of a panel has no grab handle.
class SendToHomeIndicator final : public QWidget
{
public:
    SendToHomeIndicator()
    {
        setObjectName(QStringLiteral("send-to-home-indicator"));
        _follower = new WindowResizeFollower(this);
        connect(_follower, &WindowResizeFollower::windowResized, this, [this] { followWindow(); });
        // A banner above the page moves it (or what holds it) into the band without a resize.
        _band = new BottomBandWatch(this);
        connect(_band, &BottomBandWatch::placed, this, [this] { followWindow(); });
        followWindow();
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        _follower->follow();
        followWindow();
    }
    void moveEvent(QMoveEvent* event) override
    {
        QWidget::moveEvent(event);
        followWindow();
    }
    void paintEvent(QPaintEvent*) override
    {
        if (isDesktopWidth(this) || _bandHeight > 0)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(currentTokens().ink(InkStep::ink20));
        painter.drawRoundedRect(QRectF(width() / 2.0 - 67, 8, 134, 5), 2.5, 2.5);
    }

private:
    // Over the phone layout's bottom bar the indicator keeps the bar's room instead, so the caption
    // bar and Send stand above the bar rather than under it.
    void followWindow()
    {
        _bandHeight = _band->read();
        setFixedHeight(_bandHeight > 0 ? _bandHeight : (isDesktopWidth(this) ? 0 : 18));
    }
    int _bandHeight = 0;

    BottomBandWatch* _band = nullptr;

    WindowResizeFollower* _follower = nullptr;
};

QImage sendToReadImage(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid() && full.width() > 208)
        reader.setScaledSize(full.scaled(208, 208, Qt::KeepAspectRatioByExpanding));
    return reader.read();
}

QCoro::Task<void> sendToLoadAvatar(ProfileImageLoad images, QPointer<SendToScreen> screen, QString url,
                                   std::function<void(const QString&, const QImage&)> done)
{
    const std::optional<QImage> image = co_await profileAvatarImage(std::move(images), url);
    if (screen && image)
        done(url, *image);
}

} // namespace

class SendToScreen::Rows final : public HeldRowsDelegate
{
public:
    explicit Rows(SendToScreen& owner) : _owner(owner) {}
    QWidget* contentFor(const QString& key, QWidget*) override { return _owner.rowFor(key); }
    int measureRow(QWidget*, const QString&, int) const override { return 64; }
    int estimateHeight(const QString&, int) const override { return 64; }

private:
    SendToScreen& _owner;
};

SendToScreen::SendToScreen(StateContainer& state, Json sharedItem, std::optional<QString> preselectedChatId,
                           ShareScreenNavigation navigation, Seams seams, QWidget* parent)
    : QWidget(parent), _state(state), _item(std::move(sharedItem)), _preselectedChatId(std::move(preselectedChatId)),
      _navigation(std::move(navigation)), _seams(std::move(seams)), _mentions(new ShareCaptionMentions(this)),
      _pages(new QStackedLayout(this)), _loadingPage(new QWidget), _page(new QWidget), _previewTitle(new QLabel),
      _previewSubtitle(new QLabel), _search(new AppSearchField), _list(new KeyedList), _captionBar(new QWidget),
      _to(new QLabel), _caption(new QPlainTextEdit), _send(new AppButton(QStringLiteral("Send")))
{
    setObjectName(QStringLiteral("send-to-screen"));
    if (!_item.is_object())
        _item = emptySharedTextItem();
    const AppTokens& tokens = currentTokens();

    auto* loadingColumn = new QVBoxLayout(_loadingPage);
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(new AppSpinner(AppSpinnerSize::lg), 0, Qt::AlignCenter);
    loadingColumn->addStretch(1);

    // Header: grab bar, then "Cancel" and the title.
    auto* grab = new QWidget;
    grab->setFixedHeight(14);
    auto* cancel = new AppButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("send-to-cancel"));
    cancel->setVariant(AppButtonVariant::ghost);
    auto* title = new QLabel(QStringLiteral("Send to"));
    title->setObjectName(QStringLiteral("send-to-title"));
    title->setAlignment(Qt::AlignCenter);
    // The sheet stays up across a change of the text size; its texts follow it.
    followThemeFont(title, [] { return AppleTypography::role(AppleTypography::semibold(), 15).toFont(); });
    auto* header = new QGridLayout;
    header->setContentsMargins(8, 0, 8, 4);
    header->addWidget(cancel, 0, 0, Qt::AlignLeft);
    header->addWidget(title, 0, 0, 1, 3, Qt::AlignCenter);

    // Preview.
    const QStringList images = sendToImagePaths(_item);
    auto* tile = new SendToPreviewTile(images.isEmpty() ? QImage() : sendToReadImage(images.first()),
                                       sendToTypeGlyph(sharedItemType(_item)));
    _previewTitle->setObjectName(QStringLiteral("send-to-preview-title"));
    _previewTitle->setTextFormat(Qt::PlainText);
    followThemeFont(_previewTitle, [] { return AppleTypography::role(AppleTypography::semibold(), 14).toFont(); });
    _previewSubtitle->setObjectName(QStringLiteral("send-to-preview-subtitle"));
    _previewSubtitle->setTextFormat(Qt::PlainText);
    QPalette subtitlePalette = _previewSubtitle->palette();
    subtitlePalette.setColor(QPalette::WindowText, tokens.color(ColorRole::TextSecondary));
    _previewSubtitle->setPalette(subtitlePalette);
    const QString titleText = sendToPreviewTitle(_item);
    _previewTitle->setText(titleText.section(QLatin1Char('\n'), 0, 0));
    _previewSubtitle->setText(sendToPreviewSubtitle(_item).section(QLatin1Char('\n'), 0, 0));
    auto* preview = new QHBoxLayout;
    preview->setContentsMargins(16, 8, 16, 8);
    preview->setSpacing(12);
    preview->addWidget(tile);
    auto* previewTexts = new QVBoxLayout;
    previewTexts->setSpacing(2);
    previewTexts->addStretch(1);
    previewTexts->addWidget(_previewTitle);
    previewTexts->addWidget(_previewSubtitle);
    previewTexts->addStretch(1);
    preview->addLayout(previewTexts, 1);

    _search->setObjectName(QStringLiteral("send-to-search"));
    _search->setHintText(QStringLiteral("Search this team"));
    auto* searchBox = new QHBoxLayout;
    searchBox->setContentsMargins(12, 4, 12, 4);
    searchBox->addWidget(_search);

    QPointer<SendToScreen> self(this);
    _teamSelector = new SendToTeamSelector([self] {
        if (self)
            self->openTeamPicker();
    });

    _list->setObjectName(QStringLiteral("send-to-rows"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->viewport()->setAutoFillBackground(false);
    _list->setAutoFillBackground(false);
    _list->setDelegate(std::make_unique<Rows>(*this));

    ShareMentionSources mentionSources;
    mentionSources.rosters = shareMentionRostersOf(_state);
    ShareMentionSearch ownSearch = makeShareMentionSearch(_state);
    mentionSources.search = std::move(ownSearch.search);
    mentionSources.cancelSearch = std::move(ownSearch.cancel);
    _picker = new ShareCaptionMentionPicker({_mentions, {}, std::nullopt, std::nullopt, false, false},
                                            std::move(mentionSources));

    // The caption bar: "To …", the field and Send.
    _captionBar->setObjectName(QStringLiteral("send-to-caption-bar"));
    _to->setObjectName(QStringLiteral("send-to-to-line"));
    _to->setTextFormat(Qt::RichText);
    _caption->setObjectName(QStringLiteral("send-to-caption"));
    _caption->setPlaceholderText(QStringLiteral("Add a caption…"));
    _caption->setTabChangesFocus(true);
    _caption->setFixedHeight(40);
    _caption->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bindShareCaptionField(_caption, _mentions);
    _send->setObjectName(QStringLiteral("send-to-send"));
    _send->setIcon(kSendToSendGlyph);
    auto* captionColumn = new QVBoxLayout(_captionBar);
    captionColumn->setContentsMargins(16, 8, 16, 8);
    captionColumn->setSpacing(6);
    captionColumn->addWidget(_to);
    auto* captionRow = new QHBoxLayout;
    captionRow->setSpacing(8);
    captionRow->addWidget(_caption, 1);
    captionRow->addWidget(_send, 0, Qt::AlignBottom);
    captionColumn->addLayout(captionRow);

    auto* column = new QVBoxLayout(_page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(grab);
    column->addLayout(header);
    column->addLayout(preview);
    column->addLayout(searchBox);
    column->addWidget(_teamSelector);
    column->addWidget(_list, 1);
    column->addWidget(_picker);
    column->addWidget(_captionBar);
    column->addWidget(new SendToHomeIndicator);

    _pages->addWidget(_loadingPage);
    _pages->addWidget(_page);

    connect(cancel, &AppInteraction::tapped, this, [this] { this->cancel(); });
    connect(_search->controller(), &TextController::textChanged, this, [this](const QString& text) {
        _query = text.trimmed().toLower();
        rebuild();
    });
    connect(_send, &AppInteraction::tapped, this, [this] {
        if (!_sending)
            spawn(send(), "send-to send");
    });
    listen(_state.read(sendToDataProvider), this, [this](const auto&) { rebuild(); });
    rebuild();
}

SendToScreen::~SendToScreen() = default;

bool SendToScreen::showsLoading() const
{
    return _pages->currentWidget() == _loadingPage;
}

void SendToScreen::showFallback()
{
    if (!_fallback) {
        _fallback = new ShareComposeScreen(_state, _item, _preselectedChatId, _navigation, _seams.fallbackOps);
        _pages->addWidget(_fallback);
    }
    _pages->setCurrentWidget(_fallback);
}

void SendToScreen::settle(const SendToData& data)
{
    const bool known = std::any_of(data.teams.cbegin(), data.teams.cend(),
                                   [this](const SendToTeam& team) { return team.id == _teamId; });
    if (!_teamId.isEmpty() && known)
        return;
    _teamId = data.defaultTeamId;
    if (_preselectedChatId && !_preselectedChatId->isEmpty() && !_selection.contains(*_preselectedChatId))
        _selection.append(*_preselectedChatId);
}

const SendToTeam* SendToScreen::currentTeam() const
{
    if (!_data || _data->teams.isEmpty())
        return nullptr;
    return &_data->teamById(_teamId);
}

QStringList SendToScreen::listedIds() const
{
    QStringList ids;
    const SendToTeam* team = currentTeam();
    if (!team)
        return ids;
    for (const SendToChat& chat : team->chats) {
        if (_query.isEmpty() || chat.name.toLower().contains(_query) || chat.subtitle.toLower().contains(_query))
            ids.append(chat.id);
    }
    return ids;
}

QString SendToScreen::nameFor(const QString& id) const
{
    if (const SendToTeam* team = currentTeam()) {
        for (const SendToChat& chat : team->chats) {
            if (chat.id == id)
                return chat.name;
        }
    }
    return id;
}

QString SendToScreen::toSummary() const
{
    QStringList names;
    for (const QString& id : _selection)
        names.append(nameFor(id));
    return sendToSummary(names);
}

QString SendToScreen::toLine() const
{
    return QStringLiteral("To ") + toSummary();
}

bool SendToScreen::allowsCaptionPeople() const
{
    if (_selection.isEmpty())
        return false;
    const SendToTeam* team = currentTeam();
    if (!team)
        return false;
    for (const QString& id : _selection) {
        if (id.startsWith(u"direct:"))
            return false;
        bool found = false;
        for (const SendToChat& chat : team->chats) {
            if (chat.id == id) {
                if (!sendToCaptionKind(chat.kind) || !sendToNoSource(chat.externalSource))
                    return false;
                found = true;
                break;
            }
            const auto thread = std::find_if(chat.threads.cbegin(), chat.threads.cend(),
                                             [&](const SendToThread& t) { return t.id == id; });
            if (thread != chat.threads.cend()) {
                if (!sendToCaptionKind(thread->kind) || !sendToNoSource(thread->externalSource))
                    return false;
                found = true;
                break;
            }
        }
        if (!found)
            return false;
    }
    return true;
}

QString SendToScreen::previewTitle() const
{
    return _previewTitle->text();
}

QString SendToScreen::previewSubtitle() const
{
    return _previewSubtitle->text();
}

void SendToScreen::askForPartnerNames()
{
    // The lists name direct partners from the user cache; whoever it lacks is
    // looked up once, and the cache's change lists them by name.
    const UserCacheState& cache = _state.read(userCacheProvider).state();
    const std::optional<QString> me = _state.read(shareComposeSignInProvider).state().userId;
    for (const ChatRoom& room : _state.read(allRoomsProvider).state()) {
        if (room.type != ChatRoomType::direct || (room.externalSource && !room.externalSource->isEmpty()))
            continue;
        const QString partner = ChatRoomExtensions::otherParticipantId(room, me);
        if (partner.isEmpty() || cache.find(partner) || _askedUsers.contains(partner))
            continue;
        _askedUsers.insert(partner);
        QPointer<StateContainer> state(&_state);
        QTimer::singleShot(0, this, [state, partner] {
            if (state)
                spawn(state->read(userCacheProvider).getUserById(partner), "send-to partner name");
        });
    }
}

void SendToScreen::rebuild()
{
    askForPartnerNames();
    std::optional<SendToData> data;
    bool failed = false;
    try {
        data = _state.read(sendToDataProvider).state();
    } catch (...) {
        failed = true;
    }
    if (failed || (data && data->teams.isEmpty())) {
        showFallback();
        return;
    }
    if (!data) {
        // The last value stays while the data is worked out again.
        if (!_data) {
            _pages->setCurrentWidget(_loadingPage);
            return;
        }
    } else {
        _data = std::move(data);
    }
    _pages->setCurrentWidget(_page);
    settle(*_data);
    const SendToTeam* team = currentTeam();
    static_cast<SendToTeamSelector*>(_teamSelector)->setTeam(*team);

    const QStringList ids = listedIds();
    _list->setKeys(ids);
    _list->keysChanged(ids);

    const bool picked = !_selection.isEmpty();
    QStringList rooms;
    for (const QString& id : _selection) {
        if (!id.startsWith(u"direct:"))
            rooms.append(id);
    }
    ShareCaptionMentionPicker::Inputs picker;
    picker.mentions = _mentions;
    picker.targetRoomIds = rooms;
    picker.workspaceId = _teamId;
    picker.currentUserId = _data->userId;
    picker.allowsPeople = allowsCaptionPeople();
    picker.isThreadTarget = false;
    _picker->setInputs(std::move(picker));
    if (!picked)
        _picker->hide();
    _captionBar->setVisible(picked);
    _to->setText(QStringLiteral("To <b>") + toSummary().toHtmlEscaped() + QStringLiteral("</b>"));
    // While sending: the ring in place of the label, dimmed, and taps do nothing.
    _send->setLoading(_sending);
    _send->setEnabled(!_sending);
}

QWidget* SendToScreen::rowFor(const QString& id)
{
    const SendToTeam* team = currentTeam();
    if (!team)
        return nullptr;
    for (const SendToChat& chat : team->chats) {
        if (chat.id != id)
            continue;
        QImage avatar;
        if (chat.avatarUrl && !chat.avatarUrl->isEmpty()) {
            avatar = _avatars.value(*chat.avatarUrl);
            if (avatar.isNull())
                avatarFor(*chat.avatarUrl);
        }
        QPointer<SendToScreen> self(this);
        return new SendToRow(chat, _selection.contains(id), avatar, [self, id] {
            if (self)
                self->toggle(id);
        });
    }
    return nullptr;
}

void SendToScreen::avatarFor(const QString& url)
{
    if (_askedAvatars.contains(url))
        return;
    _askedAvatars.insert(url);
    QPointer<SendToScreen> self(this);
    spawn(sendToLoadAvatar(sharePickerProfileImages(_state), self, url,
                           [self](const QString& loaded, const QImage& image) {
                               if (!self)
                                   return;
                               self->_avatars.insert(loaded, image);
                               self->_list->keysChanged(self->listedIds());
                           }),
          "send-to avatar");
}

void SendToScreen::toggle(const QString& id)
{
    _mentions->clearForChangedTargets();
    if (_selection.contains(id))
        _selection.removeAll(id);
    else
        _selection.append(id);
    rebuild();
}

void SendToScreen::selectTeam(const QString& teamId)
{
    _mentions->clearForChangedTargets();
    _teamId = teamId;
    _selection.clear();
    {
        const QSignalBlocker quiet(_search->controller());
        _search->clear();
    }
    _query.clear();
    rebuild();
}

void SendToScreen::setSearchText(const QString& text)
{
    _search->setValue(text);
    _query = text.trimmed().toLower();
    rebuild();
}

void SendToScreen::openTeamPicker()
{
    if (!_data)
        return;
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("send-to-team-picker"));
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(4);
    auto* heading = new QLabel(QStringLiteral("Switch team"));
    followThemeFont(heading, [] { return AppleTypography::role(AppleTypography::semibold(), 15).toFont(); });
    column->addWidget(heading);
    PanelRouteOptions options;
    options.presentation = PanelPresentation::bottomSheet;
    options.title = QStringLiteral("Switch team");
    options.sheetMaxFraction = 0.7;
    QPointer<SendToScreen> self(this);
    auto route = std::make_shared<QPointer<PanelRoute>>();
    for (const SendToTeam& team : _data->teams) {
        const bool current = team.id == _teamId;
        auto* line = new Pressable;
        line->setObjectName(QStringLiteral("send-to-team-line"));
        auto* content = new QWidget;
        auto* row = new QHBoxLayout(content);
        row->setContentsMargins(8, 6, 8, 6);
        row->setSpacing(12);
        row->addWidget(new SendToTeamTile(team, 34));
        if (current) {
            content->setAutoFillBackground(true);
            QPalette tinted = content->palette();
            QColor tint = sendToPrimary();
            tint.setAlphaF(0.08);
            tinted.setColor(QPalette::Window, tint);
            content->setPalette(tinted);
        }
        auto* texts = new QVBoxLayout;
        auto* name = new QLabel(team.name);
        name->setTextFormat(Qt::PlainText);
        if (current) {
            QPalette palette = name->palette();
            palette.setColor(QPalette::WindowText, sendToPrimary());
            name->setPalette(palette);
        }
        texts->addWidget(name);
        texts->addWidget(new QLabel(team.isPersonal ? QStringLiteral("Personal space") : QStringLiteral("Team")));
        row->addLayout(texts, 1);
        if (current)
            row->addWidget(new SendToCheckMark);
        line->setContent(content);
        const QString id = team.id;
        connect(line, &AppInteraction::tapped, line, [self, route, id] {
            if (*route)
                (*route)->dismiss();
            if (self)
                self->selectTeam(id);
        });
        column->addWidget(line);
    }
    *route = PanelRoute::open(this, sheet, options);
}

QCoro::Task<void> SendToScreen::send()
{
    if (_selection.isEmpty() || _sending)
        co_return;
    QPointer<SendToScreen> self(this);
    _sending = true;
    rebuild();
    SendToRequest request;
    request.teamId = _teamId;
    request.selection = _selection;
    request.plainCaption = _mentions->text().trimmed();
    std::pair<QString, QList<MessageMention>> serialized = _mentions->serialize();
    request.captionText = std::move(serialized.first);
    request.mentions = std::move(serialized.second);
    request.item = _item;
    SendToSender::ResolveDirectChat resolve = _seams.resolveDirectChat;
    if (!resolve) {
        if (_state.contains(chatProvider)) {
            resolve = sendToDirectChatResolver(_state.read(chatProvider));
        } else {
            resolve = [](QString, QString) -> QCoro::Task<QString> {
                throw std::runtime_error("User not authenticated");
            };
        }
    }
    // Into the window's account's composer staging and share queue, unless the screen was given its own.
    SendToDeliveryOps delivery = _seams.delivery;
    const SendToDeliveryOps account = sendToDeliveryOf(_state);
    if (!delivery.stage)
        delivery.stage = account.stage;
    if (!delivery.enqueue)
        delivery.enqueue = account.enqueue;
    const QPointer<SnackBarHost> snacks = SnackBarHost::forWidget(this);
    const SendToOutcome outcome = co_await runSendTo(std::move(request), std::move(resolve), std::move(delivery));
    if (!self)
        co_return;
    if (outcome.failure) {
        self->_sending = false;
        self->rebuild();
        if (snacks)
            snacks->show(SnackBarRequest{*outcome.failure, {}, {}, 4000});
        co_return;
    }
    if (!outcome.roomIds.isEmpty())
        self->navigateAfterSend(outcome.roomIds);
    // Leaving "/share-compose" may have taken the page down already.
    if (!self)
        co_return;
    self->_selection.clear();
    self->_mentions->setValue(QString());
    self->_sending = false;
    self->rebuild();
}

void SendToScreen::navigateAfterSend(const QStringList& roomIds)
{
    // One room always gets the item staged into its composer.
    openAfterShare(_state, _navigation, roomIds, roomIds.size() == 1, shareWindowIsNarrow(*this), "SendToScreen");
}

void SendToScreen::cancel()
{
    _navigation.leave();
}

void SendToScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().color(ColorRole::Surface));
}

} // namespace tolvik
