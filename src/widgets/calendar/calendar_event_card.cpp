#include "widgets/calendar/calendar_event_card.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/calendar/calendar_entry_labels.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_separator.h"
#include "widgets/ui/controls/app_switch.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr char32_t kEventCardWhenGlyph = 0xE063;  // calendar
constexpr char32_t kEventCardJoinGlyph = 0xE1A5;  // video, as the meeting details' Join

QColor eventCardInk(int step)
{
    return currentTokens().ink(step);
}

// A 16-point icon in ink 40, then the content filling the line.
QWidget* eventCardDetailLine(char32_t glyph, QWidget* content, QWidget* parent)
{
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* icon = new GlyphLabel(glyph, 16, [] { return eventCardInk(40); }, line);
    icon->setBoxSize({18, 18});
    row->addWidget(icon, 0, Qt::AlignVCenter);
    content->setParent(line);
    row->addWidget(content, 1);
    return line;
}

ThemedLabel* eventCardText(const QString& text, std::function<QFont()> font, int ink, QWidget* parent)
{
    auto* label = new ThemedLabel(text, std::move(font), [ink] { return eventCardInk(ink); }, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

CalendarEventCard::CalendarEventCard(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("calendarEventCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    _when = eventCardText(QString(), [] { return AppleTypography::bodyStyle().toFont(); }, 70, nullptr);
    _when->setObjectName(QStringLiteral("calendarEventWhen"));
    column->addWidget(eventCardDetailLine(kEventCardWhenGlyph, _when, this));

    _join = new AppButton(QStringLiteral("Join meeting"));
    _join->setObjectName(QStringLiteral("calendarEventJoin"));
    _join->setVariant(AppButtonVariant::ghost);
    _join->setSize(AppButtonSize::sm);
    auto* joinHolder = new QWidget;
    auto* joinRow = new QHBoxLayout(joinHolder);
    joinRow->setContentsMargins(0, 0, 0, 0);
    joinRow->addWidget(_join);
    joinRow->addStretch(1);
    _joinLine = eventCardDetailLine(kEventCardJoinGlyph, joinHolder, this);
    column->addWidget(_joinLine);
    connect(_join, &AppInteraction::tapped, this, [this] {
        if (_inputs.joinLink)
            Q_EMIT joinRequested(*_inputs.joinLink);
    });

    _divider = new AppSeparator(Qt::Horizontal, std::nullopt, this);
    column->addWidget(_divider);

    _busyLine = new QWidget(this);
    _busyLine->setObjectName(QStringLiteral("calendarEventBusy"));
    auto* busyRow = new QHBoxLayout(_busyLine);
    busyRow->setContentsMargins(0, 0, 0, 0);
    busyRow->setSpacing(10);
    auto* busyIcon = new GlyphLabel(calendarLayerIcon(CalendarLayer::recordings), 16, [] { return eventCardInk(40); }, _busyLine);
    busyIcon->setBoxSize({18, 18});
    busyRow->addWidget(busyIcon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(eventCardText(QStringLiteral("Show as busy to my workspace"),
                                   [] { return AppleTypography::bodyStyle().toFont(); }, 90, _busyLine));
    texts->addWidget(eventCardText(QStringLiteral("Off keeps this event out of the busy time teammates and Wendo see."),
                                   [] { return AppleTypography::role(AppleTypography::regular(), 10).toFont(); }, 50,
                                   _busyLine));
    busyRow->addLayout(texts, 1);
    _saving = new AppSpinner(AppSpinnerSize::sm, _busyLine);
    _saving->setObjectName(QStringLiteral("calendarEventBusySaving"));
    busyRow->addWidget(_saving, 0, Qt::AlignVCenter);
    _switch = new AppSwitch(_busyLine);
    _switch->setObjectName(QStringLiteral("calendarEventBusySwitch"));
    _switch->setSwitchSize(AppSwitchSize::md);
    _switch->setSemanticLabel(QStringLiteral("Show as busy to my workspace"));
    busyRow->addWidget(_switch, 0, Qt::AlignVCenter);
    connect(_switch, &AppSwitch::toggled, this, [this](bool on) {
        if (!_inputs.savingBusy)
            Q_EMIT busyRequested(on);
    });
    column->addWidget(_busyLine);
    setInputs(_inputs);
    _switchBound = false;
}

CalendarEventCard::~CalendarEventCard() = default;

void CalendarEventCard::setInputs(const CalendarEventCardInputs& inputs)
{
    _inputs = inputs;
    _when->setText(inputs.when);
    _joinLine->setVisible(inputs.joinLink.has_value());
    _divider->setVisible(inputs.busySwitch);
    _busyLine->setVisible(inputs.busySwitch);
    _saving->setVisible(inputs.savingBusy);
    // The first value is taken as it is; later ones slide.
    if (_switchBound)
        _switch->setValue(inputs.shownAsBusy);
    else
        _switch->setValueAtOnce(inputs.shownAsBusy);
    _switchBound = true;
    _switch->setInert(inputs.savingBusy);
}

QString CalendarEventCard::whenText() const
{
    return _when->text();
}

} // namespace tolvik
