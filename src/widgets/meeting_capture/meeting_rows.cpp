#include "widgets/meeting_capture/meeting_rows.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/library/library_nodes.h"
#include "widgets/meeting_capture/meeting_app_tile.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/app_spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tolvik {
namespace {

constexpr int kMeetingRowsHeight = 52;
constexpr char32_t kMeetingRowsUploadGlyph = 0xE19E; // upload
constexpr char32_t kMeetingRowsTrashGlyph = 0xE18D;  // trash-2
constexpr char32_t kMeetingRowsChevronGlyph = 0xE06F; // chevron-right
constexpr char32_t kMeetingRowsMoreGlyph = 0xE0B6;    // horizontal ellipsis
constexpr double kMeetingRowsMenuWidth = 224;

QLabel* meetingRowsLabel(const QFont& font, int inkStep)
{
    auto* label = new QLabel;
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, currentTokens().ink(inkStep));
    label->setPalette(palette);
    label->setMinimumWidth(0);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

// A one-line label cut with an ellipsis at its width; the whole text stays in the tooltip.
class MeetingRowsLine final : public QLabel
{
public:
    MeetingRowsLine(const QFont& font, int inkStep)
    {
        setFont(font);
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, currentTokens().ink(inkStep));
        setPalette(palette);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    void setLine(const QString& text)
    {
        _full = text;
        setToolTip(text);
        refit();
    }
    const QString& full() const { return _full; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        refit();
    }

private:
    void refit() { QLabel::setText(fontMetrics().elidedText(_full, Qt::ElideRight, std::max(0, width()))); }
    QString _full;
};

MeetingRowsLine* lineOf(QLabel* label)
{
    return static_cast<MeetingRowsLine*>(label);
}

} // namespace

QString meetingMinutesLabel(std::optional<qint64> seconds)
{
    if (!seconds)
        return {};
    const double minutes = std::round(static_cast<double>(*seconds) / 60.0);
    const qint64 kept = std::clamp<qint64>(static_cast<qint64>(minutes), 1, 1048576);
    return QString::number(kept) + QStringLiteral(" min");
}

QString meetingSourceLabel(const QString& source, const std::optional<QString>& captureApp)
{
    if (source == QLatin1String("tolvik"))
        return QStringLiteral("Tolvik call");
    if (source == QLatin1String("in_person"))
        return QStringLiteral("In person");
    if (source == QLatin1String("upload"))
        return QStringLiteral("Uploaded");
    const QString app = captureApp.value_or(QString()).trimmed();
    return app.isEmpty() ? QStringLiteral("Call") : app;
}

QString meetingRowSubtitle(const LibraryMeetingNode& node)
{
    QStringList parts;
    parts << meetingSourceLabel(node.source, node.captureApp);
    if (node.workspaceName && !node.workspaceName->isEmpty())
        parts << *node.workspaceName;
    const QString minutes = meetingMinutesLabel(node.durationSeconds);
    if (!minutes.isEmpty())
        parts << minutes;
    const QString status = node.analysisStatus.value_or(QString());
    if (status == QLatin1String("no_speech"))
        parts << QStringLiteral("Not enough speech for notes");
    else if (status == QLatin1String("no_audio"))
        parts << QStringLiteral("Nothing was heard");
    else if (status == QLatin1String("dead"))
        parts << QStringLiteral("Couldn't make notes");
    return parts.join(QStringLiteral(" · "));
}

QString onDeviceRowSubtitle(const PendingCapture& capture)
{
    switch (capture.stage) {
    case CaptureStage::recording:
        return QStringLiteral("Recording on this computer");
    case CaptureStage::held:
        return QStringLiteral("On this computer · pick a workspace to make notes");
    case CaptureStage::pending:
    case CaptureStage::uploading:
        break;
    }
    return capture.attempts > 0 ? QStringLiteral("On this computer · couldn't send yet, trying again")
                                : QStringLiteral("On this computer · uploading");
}

bool onDeviceMatchesFilter(const QString& kind, const QString& filter)
{
    if (filter == QLatin1String("all"))
        return true;
    if (kind == QLatin1String("call"))
        return filter == QLatin1String("calls");
    return filter == kind;
}

QString meetingSourceTileName(const QString& source, const QString& appName)
{
    if (source == QLatin1String("tolvik"))
        return QStringLiteral("Tolvik");
    const QString trimmed = appName.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Call") : trimmed;
}

MeetingSourceTile::MeetingSourceTile(QString source, QString appName, QWidget* parent)
    : QWidget(parent), _source(std::move(source)), _appName(std::move(appName))
{
    setFixedSize(sizeHint());
    if (_source != QLatin1String("in_person") && _source != QLatin1String("upload"))
        setToolTip(meetingSourceTileName(_source, _appName));
}

void MeetingSourceTile::setSource(QString source, QString appName)
{
    if (source == _source && appName == _appName)
        return;
    _source = std::move(source);
    _appName = std::move(appName);
    const bool named = _source != QLatin1String("in_person") && _source != QLatin1String("upload");
    setToolTip(named ? meetingSourceTileName(_source, _appName) : QString());
    update();
}

QColor MeetingSourceTile::fill(const AppTokens& tokens) const
{
    if (_source == QLatin1String("in_person"))
        return QColor::fromRgba(0xFF8E3F00);
    if (_source == QLatin1String("upload"))
        return QColor::fromRgba(0xFF636366);
    return meetingAppHue(tokens, meetingSourceTileName(_source, _appName));
}

QString MeetingSourceTile::initial() const
{
    if (_source == QLatin1String("in_person") || _source == QLatin1String("upload"))
        return {};
    return meetingAppInitial(meetingSourceTileName(_source, _appName));
}

QSize MeetingSourceTile::sizeHint() const
{
    const int edge = meetingAppTileEdge(MeetingAppTileSize::inline_);
    return {edge, edge};
}

void MeetingSourceTile::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath square;
    square.addRoundedRect(QRectF(rect()), tokens.radii.small, tokens.radii.small);
    painter.fillPath(square, fill(tokens));
    const QColor mark = tokens.color(ColorRole::OnAccent);
    if (_source == QLatin1String("in_person")) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(mark);
        painter.drawEllipse(QRectF(rect()).center(), 3.5, 3.5);
        return;
    }
    if (_source == QLatin1String("upload")) {
        paintAppGlyph(painter, QRectF(rect()), kMeetingRowsUploadGlyph, 12, mark);
        return;
    }
    QFont font = AppleTypography::role(AppleTypography::regular(), 10).toFont();
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(mark);
    painter.drawText(rect(), Qt::AlignCenter, initial());
}

QWidget* meetingSourceTile(const QString& source, const QString& appName)
{
    return new MeetingSourceTile(source, appName);
}

LibraryMeetingRowView::LibraryMeetingRowView(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(kMeetingRowsHeight);
    setAttribute(Qt::WA_Hover);
    auto* across = new QHBoxLayout(this);
    across->setContentsMargins(16, 6, 16, 6);
    across->setSpacing(12);
    _tile = new MeetingSourceTile(QStringLiteral("tolvik"), QString());
    across->addWidget(_tile, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    _title = new MeetingRowsLine(AppleTypography::bodySmStyle().toFont(), 90);
    _subtitle = new MeetingRowsLine(AppleTypography::captionStyle().toFont(), 60);
    texts->addWidget(_title);
    texts->addWidget(_subtitle);
    _error = meetingRowsLabel(AppleTypography::captionStyle().toFont(), 60);
    QPalette danger = _error->palette();
    danger.setColor(QPalette::WindowText, currentTokens().colors.destructive);
    _error->setPalette(danger);
    _error->setObjectName(QStringLiteral("meetings-row-error"));
    _error->hide();
    texts->addWidget(_error);
    across->addLayout(texts, 1);
    QFont timeFont = AppleTypography::role(AppleTypography::regular(), 12).toFont();
    _time = meetingRowsLabel(timeFont, 40);
    _time->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    across->addWidget(_time, 0, Qt::AlignVCenter);
}

void LibraryMeetingRowView::setMenu(QList<MenuChoice> items, const QString& error)
{
    const QString shownError = items.isEmpty() ? QString() : error;
    if (_error->text() != shownError || _error->isHidden() != shownError.isEmpty()) {
        _error->setText(shownError);
        _error->setToolTip(shownError);
        _error->setVisible(!shownError.isEmpty());
        setFixedHeight(heightFor(!shownError.isEmpty()));
    }
    if (items == _menuItems)
        return;
    const bool hadItems = !_menuItems.isEmpty();
    _menuItems = std::move(items);
    // The menu reads the items when it opens: a recycled row keeps its menu and only closes one
    // open on the earlier items.
    if (_menu && hadItems && !_menuItems.isEmpty()) {
        _menu->close();
        return;
    }
    if (_menu) {
        _menu->close();
        _menu->hide();
        _menu->deleteLater();
        _menu = nullptr;
    }
    if (_menuItems.isEmpty())
        return;
    QPointer<LibraryMeetingRowView> self(this);
    AnchoredMenuOptions options;
    options.side = MenuSide::bottom;
    options.align = MenuAlign::end;
    options.width = kMeetingRowsMenuWidth;
    _menu = new AnchoredMenu(
        [](AnchoredMenuController& controller) -> QWidget* {
            auto* button = new AppIconButton(kMeetingRowsMoreGlyph, QStringLiteral("Meeting actions"));
            button->setObjectName(QStringLiteral("meetings-row-menu"));
            QObject::connect(button, &AppInteraction::tapped, button, [&controller] { controller.toggle(); });
            return button;
        },
        [self](AnchoredMenuController& controller) {
            if (!self)
                return QList<QWidget*>();
            return menuChoiceRows(self->_menuItems, controller, QStringLiteral("meetings-row-menu-item"),
                                    [self](const QString& id) {
                                        if (self)
                                            Q_EMIT self->menuItemChosen(id);
                                    });
        },
        options, this);
    static_cast<QHBoxLayout*>(layout())->addWidget(_menu, 0, Qt::AlignVCenter);
    _menu->show();
}

QString LibraryMeetingRowView::errorText() const
{
    return _error->isHidden() ? QString() : _error->text();
}

void LibraryMeetingRowView::bind(const QString& title, const QString& subtitle, const QString& source,
                                 const QString& appName, const QString& timeText, bool openable)
{
    lineOf(_title)->setLine(title);
    lineOf(_subtitle)->setLine(subtitle);
    _tile->setSource(source, appName);
    _time->setText(timeText);
    _time->setVisible(!timeText.isEmpty());
    _openable = openable;
    setCursor(openable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

QString LibraryMeetingRowView::title() const
{
    return lineOf(_title)->full();
}

QString LibraryMeetingRowView::subtitle() const
{
    return lineOf(_subtitle)->full();
}

QSize LibraryMeetingRowView::sizeHint() const
{
    return {320, height()};
}

void LibraryMeetingRowView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _openable)
        Q_EMIT open();
}

void LibraryMeetingRowView::paintEvent(QPaintEvent*)
{
    if (underMouse() && _openable) {
        QPainter painter(this);
        painter.fillRect(rect(), currentTokens().ink(5));
    }
}

OnDeviceRowView::OnDeviceRowView(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(kMeetingRowsHeight);
    auto* across = new QHBoxLayout(this);
    across->setContentsMargins(16, 6, 16, 6);
    across->setSpacing(12);
    _tile = new MeetingSourceTile(QStringLiteral("call"), QString());
    across->addWidget(_tile, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    _title = new MeetingRowsLine(AppleTypography::bodySmStyle().toFont(), 90);
    _subtitle = new MeetingRowsLine(AppleTypography::captionStyle().toFont(), 60);
    texts->addWidget(_title);
    texts->addWidget(_subtitle);
    across->addLayout(texts, 1);

    _pick = new AppButton(QStringLiteral("Pick"));
    _pick->setObjectName(QStringLiteral("meetings-pick"));
    _pick->setVariant(AppButtonVariant::secondary);
    _pick->setSize(AppButtonSize::sm);
    _pick->setIcon(kMeetingRowsChevronGlyph);
    auto* dot = new QWidget(_pick);
    dot->setObjectName(QStringLiteral("meetings-pick-dot"));
    dot->setFixedSize(6, 6);
    dot->setAutoFillBackground(true);
    QPalette warning = dot->palette();
    warning.setColor(QPalette::Window, currentTokens().colors.warning);
    dot->setPalette(warning);
    dot->move(6, 6);
    connect(_pick, &AppInteraction::tapped, this, [this] { Q_EMIT pickRequested(_recordingId); });
    across->addWidget(_pick, 0, Qt::AlignVCenter);
    _delete = new AppIconButton(kMeetingRowsTrashGlyph, QStringLiteral("Delete this recording"));
    _delete->setObjectName(QStringLiteral("meetings-delete"));
    connect(_delete, &AppInteraction::tapped, this, [this] { Q_EMIT deleteRequested(_recordingId); });
    across->addWidget(_delete, 0, Qt::AlignVCenter);
    _spinner = new AppSpinner(AppSpinnerSize::xs);
    across->addWidget(_spinner, 0, Qt::AlignVCenter);
}

void OnDeviceRowView::bind(const PendingCapture& capture)
{
    _recordingId = capture.recordingId;
    lineOf(_title)->setLine(capture.title && !capture.title->isEmpty() ? *capture.title : capture.appName);
    lineOf(_subtitle)->setLine(onDeviceRowSubtitle(capture));
    _tile->setSource(capture.kind, capture.appName);
    const bool held = capture.stage == CaptureStage::held;
    _waiting = held;
    _pick->setVisible(held);
    _delete->setVisible(held);
    _spinner->setVisible(capture.stage == CaptureStage::pending || capture.stage == CaptureStage::uploading);
    update();
}

QString OnDeviceRowView::title() const
{
    return lineOf(_title)->full();
}

QString OnDeviceRowView::subtitle() const
{
    return lineOf(_subtitle)->full();
}

AppButton* OnDeviceRowView::pickButton() const
{
    return _pick->isHidden() ? nullptr : _pick;
}

AppIconButton* OnDeviceRowView::deleteButton() const
{
    return _delete->isHidden() ? nullptr : _delete;
}

bool OnDeviceRowView::showsSpinner() const
{
    return !_spinner->isHidden();
}

QSize OnDeviceRowView::sizeHint() const
{
    return {320, kMeetingRowsHeight};
}

void OnDeviceRowView::paintEvent(QPaintEvent*)
{
    if (!_waiting)
        return;
    // The waiting tone: a faint warning wash behind a recording that needs the user.
    QPainter painter(this);
    painter.fillRect(rect(), withOpacity(currentTokens().colors.warning, 0.08));
}

} // namespace tolvik
