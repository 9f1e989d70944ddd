#include "widgets/pickers/status_picker.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/menus/menu_row.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_interaction.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace tolvik {
namespace {

constexpr char32_t kStatusPickerCheck = 0xE06C;
constexpr char32_t kStatusPickerBell = 0xE059;
constexpr qint64 kStatusPickerSnackMs = 4000;

// The "Showing as ..." line of the menu.
class StatusShowingLine : public QWidget
{
public:
    StatusShowingLine(UserStatus effective, bool inCall) : _effective(effective), _inCall(inCall)
    {
        setObjectName(QStringLiteral("statusMenu.showingAs"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(text());
    }

    QString text() const { return statusShowingAsText(_effective, _inCall); }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(AppleTypography::role(400, 11).toFont());
        return QSize(int(std::ceil(20 + 16 + metrics.horizontalAdvance(text()))), int(std::ceil(metrics.height() + 4)));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppTokens tokens = currentTokens();
        const QRectF box = QRectF(rect()).adjusted(10, 0, -10, -4);
        painter.setPen(Qt::NoPen);
        painter.setBrush(userStatusColor(_effective));
        painter.drawEllipse(QRectF(box.left(), box.center().y() - 4, 8, 8));
        const QFont font = AppleTypography::role(400, 11).toFont();
        painter.setFont(font);
        painter.setPen(tokens.colors.secondaryLabel);
        const QRectF textBox = box.adjusted(16, 0, 0, 0);
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(font).elidedText(text(), Qt::ElideRight, textBox.width()));
    }

private:
    UserStatus _effective;
    bool _inCall;
};

// One choice of the status panel: dot, label and a check on the chosen one.
class StatusPanelRow : public AppInteraction
{
public:
    StatusPanelRow(const StatusOption& option, bool chosen)
        : _option(option), _chosen(chosen)
    {
        setObjectName(QStringLiteral("statusPanel.row.") + option.label);
        setAccessibleName(option.label);
        setFillWidth(true);
        setTouchTarget(false);
    }

protected:
    QFont labelFont() const { return AppleTypography::role(500, 14).toFont(); }

    QSize contentSize() const override
    {
        const QFontMetricsF metrics(labelFont());
        return QSize(int(std::ceil(16 + 10 + 12 + metrics.horizontalAdvance(_option.label) + 24)),
                     int(std::ceil(metrics.height() + 24)));
    }

    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override
    {
        const AppTokens tokens = currentTokens();
        if (state.hot() || state.focused) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(tokens.ink(InkStep::ink05));
            painter.drawRoundedRect(box, 8, 8);
        }
        const QRectF inner = box.adjusted(8, 12, -8, -12);
        painter.setPen(Qt::NoPen);
        painter.setBrush(userStatusColor(effectiveStatusOf(_option.status)));
        painter.drawEllipse(QRectF(inner.left(), inner.center().y() - 5, 10, 10));
        const QFont font = labelFont();
        painter.setFont(font);
        painter.setPen(tokens.colors.label);
        painter.drawText(inner.adjusted(22, 0, -24, 0), Qt::AlignLeft | Qt::AlignVCenter, _option.label);
        if (_chosen)
            paintAppGlyph(painter, QRectF(inner.right() - 16, inner.center().y() - 8, 16, 16), kStatusPickerCheck, 16,
                          tokens.colors.mePrimary);
    }

private:
    StatusOption _option;
    bool _chosen;
};

} // namespace

QString statusChangeFailedText()
{
    return QStringLiteral("Couldn't set your status");
}

QString statusShowingAsText(UserStatus effective, bool inCall)
{
    QString text = QStringLiteral("Showing as ") + userStatusWording(effective);
    if (inCall && effective != UserStatus::inCall)
        text += QStringLiteral(" · in a call");
    return text;
}

QCoro::Task<void> chooseOwnStatus(OwnStatusChoice* choice, QPointer<QObject> alive, std::optional<ChosenStatus> status,
                                  QPointer<SnackBarHost> messenger)
{
    if (!choice || !alive)
        co_return;
    bool failed = false;
    try {
        co_await choice->chooseStatus(status);
    } catch (...) {
        failed = true;
    }
    if (failed && messenger)
        messenger->show(SnackBarRequest{statusChangeFailedText(), {}, {}, kStatusPickerSnackMs});
}

QList<QWidget*> statusMenuRows(QWidget* context, OwnStatusChoice& choice, std::function<void()> close,
                               StatusMenuFacts facts)
{
    const AppTokens tokens = currentTokens();
    const std::optional<ChosenStatus> chosen = choice.chosenStatus();
    const UserStatus effective = facts.effective.value_or(effectiveStatusOf(chosen));
    QList<QWidget*> rows;
    rows.append(new MenuLabel(QStringLiteral("Your status")));
    rows.append(new StatusShowingLine(effective, facts.inCall));
    OwnStatusChoice* chooser = &choice;
    QPointer<QObject> alive(choice.lifetime());
    QPointer<QWidget> where(context);
    for (const StatusOption& option : statusOptions()) {
        auto* row = new MenuRow(option.label);
        row->setObjectName(QStringLiteral("statusMenu.row.") + option.label);
        const bool isChosen = option.status == chosen;
        row->setLeading(MenuMark::ofDot(userStatusColor(effectiveStatusOf(option.status)), 10));
        if (isChosen)
            row->setTrailing(MenuMark::ofGlyph(kStatusPickerCheck, 14, tokens.colors.mePrimary));
        row->setSelected(isChosen);
        const std::optional<ChosenStatus> status = option.status;
        QObject::connect(row, &AppInteraction::tapped, row, [chooser, alive, where, status, close] {
            QPointer<SnackBarHost> messenger(where ? SnackBarHost::forWidget(where) : nullptr);
            if (close)
                close();
            spawn(chooseOwnStatus(chooser, alive, status, messenger), "status menu choice");
        });
        rows.append(row);
    }
    rows.append(new MenuSeparator);
    auto* settings = new MenuRow(QStringLiteral("Notification settings"));
    settings->setObjectName(QStringLiteral("statusMenu.notificationSettings"));
    settings->setLeading(MenuMark::ofGlyph(kStatusPickerBell, 16));
    QObject::connect(settings, &AppInteraction::tapped, settings, [close, open = facts.onNotificationSettings] {
        if (close)
            close();
        if (open)
            open();
    });
    rows.append(settings);
    return rows;
}

StatusPickerPanel::StatusPickerPanel(OwnStatusChoice& choice, bool inCall, QWidget* parent)
    : QWidget(parent), _choice(&choice), _choiceAlive(choice.lifetime()), _inCall(inCall)
{
    setObjectName(QStringLiteral("statusPickerPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    choice.onChosenStatusChange(this, [this] { rebuild(); });
    rebuild();
}

StatusPickerPanel::~StatusPickerPanel() = default;

void StatusPickerPanel::rebuild()
{
    // A row may be the one whose tap led here: let it finish first.
    for (QWidget* row : std::as_const(_rows)) {
        row->hide();
        row->deleteLater();
    }
    _rows.clear();
    if (!_choiceAlive)
        return;
    const std::optional<ChosenStatus> chosen = _choice->chosenStatus();
    auto* column = static_cast<QVBoxLayout*>(layout());
    const QList<StatusOption>& options = statusOptions();
    for (int i = 0; i < options.size(); ++i) {
        auto* row = new StatusPanelRow(options[i], options[i].status == chosen);
        connect(row, &AppInteraction::tapped, this, [this, i] { choose(i); });
        column->addWidget(row);
        _rows.append(row);
    }
    if (_inCall) {
        auto* note = new QLabel(QStringLiteral("In a call. Your status stays as you set it."));
        note->setObjectName(QStringLiteral("statusPanel.inCallNote"));
        note->setTextFormat(Qt::PlainText);
        note->setWordWrap(true);
        note->setContentsMargins(8, 4, 8, 0);
        QPalette palette = note->palette();
        palette.setColor(QPalette::WindowText, currentTokens().colors.secondaryLabel);
        note->setPalette(palette);
        note->setFont(AppleTypography::role(400, 12).toFont());
        column->addWidget(note);
        _rows.append(note);
    }
}

void StatusPickerPanel::choose(int index)
{
    const QList<StatusOption>& options = statusOptions();
    if (index < 0 || index >= options.size())
        return;
    QPointer<SnackBarHost> messenger(SnackBarHost::forWidget(this));
    OwnStatusChoice* choice = _choice;
    QPointer<QObject> alive = _choiceAlive;
    const std::optional<ChosenStatus> status = options[index].status;
    Q_EMIT closeRequested();
    spawn(chooseOwnStatus(choice, alive, status, messenger), "status panel choice");
}

QCoro::Task<void> showStatusPicker(QWidget* context, OwnStatusChoice& choice, bool inCall)
{
    OwnStatusChoice* chooser = &choice;
    QPointer<QObject> alive(choice.lifetime());
    PanelBuilder builder = [chooser, alive, inCall](PanelRoute& route) -> QWidget* {
        if (!alive)
            return nullptr;
        auto* body = new StatusPickerPanel(*chooser, inCall);
        QPointer<PanelRoute> guard(&route);
        QObject::connect(body, &StatusPickerPanel::closeRequested, body, [guard] {
            if (guard)
                guard->dismiss();
        });
        return new AdaptivePanel(AdaptivePanel::titleText(StatusPickerPanel::title()), body, {},
                                 StatusPickerPanel::kWidth, 0, false, true);
    };
    QCoro::Task<std::optional<bool>> waiting = showAdaptivePanel<bool>(context, std::move(builder));
    co_await waiting;
}

} // namespace tolvik

#include "moc_status_picker.cpp"
