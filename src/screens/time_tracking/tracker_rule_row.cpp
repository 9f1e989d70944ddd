#include "screens/time_tracking/tracker_rule_row.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "screens/assistant_home/wendo_avatar.h"
#include "screens/time_tracking/never_track_view.h"
#include "widgets/pickers/option_picker.h"
#include "widgets/time_tracking/tracker_app_square.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_label.h"
#include "widgets/ui/text/themed_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr char32_t kRuleRowTrackGlyph = 0xE0BA; // eye
constexpr char32_t kRuleRowHideGlyph = 0xE0BB;  // eye-off
constexpr char32_t kRuleRowNeverGlyph = 0xE10B; // lock
constexpr char32_t kRuleRowRemoveGlyph = 0xE1B2; // x

} // namespace

std::optional<QColor> trackerLevelColor(TrackerLevel level)
{
    switch (level) {
    case TrackerLevel::never:
        return currentTokens().colors.destructive;
    case TrackerLevel::hide:
        return currentTokens().colors.warning;
    case TrackerLevel::track:
        return std::nullopt;
    }
    return std::nullopt;
}

TrackerLevelMenu::TrackerLevelMenu(QWidget* parent) : QWidget(parent), _picker(new OptionPicker(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(_picker);
    _picker->setPlacement(MenuSide::bottom, MenuAlign::end);
    _picker->setMenuWidth(180);
    QList<PickerOption> options;
    for (const auto& [level, glyph] : {std::pair{TrackerLevel::track, kRuleRowTrackGlyph},
                                       std::pair{TrackerLevel::hide, kRuleRowHideGlyph},
                                       std::pair{TrackerLevel::never, kRuleRowNeverGlyph}}) {
        PickerOption option;
        option.id = int(level);
        option.displayName = never_track::levelLabel(level);
        option.icon = glyph;
        if (const std::optional<QColor> color = trackerLevelColor(level))
            option.color = *color;
        options.append(option);
    }
    _picker->setOptions(options);
    _picker->setValue(int(_level));
    _picker->setOnChanged([this](const QVariant& id) {
        const int chosen = id.toInt();
        if (chosen >= int(TrackerLevel::track) && chosen <= int(TrackerLevel::never))
            Q_EMIT levelChosen(TrackerLevel(chosen));
    });
}

void TrackerLevelMenu::setLevel(TrackerLevel level, const QString& label)
{
    // Each of the picker's setters draws it again.
    if (level != _level)
        _picker->setValue(int(level));
    // The picker reads "<label>: <level>" to assistive technology.
    if (label != _label)
        _picker->setSemanticLabel(label);
    _level = level;
    _label = label;
}

TrackerSetByWendo::TrackerSetByWendo(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new WendoAvatarFace(WendoSkin::defaultSkin().stageFor(EvolutionStage::baby), 16));
    setToolTip(QStringLiteral("Set by Wendo"));
    setAccessibleName(QStringLiteral("Set by Wendo"));
}

TrackerRuleRow::TrackerRuleRow(QWidget* parent)
    : QWidget(parent),
      _square(new TrackerAppSquare(QString(), 16)),
      _title(new OverflowTooltipText(QString(), AppleTypography::bodySmStyle().toFont(), 1, QString())),
      _mark(new TrackerSetByWendo),
      _line(new OverflowTooltipText(QString(), AppleTypography::captionStyle().toFont(), 2, QString())),
      _note(new ThemedLabel(QString(), [] { return AppleTypography::captionStyle().toFont(); },
                            [] { return currentTokens().colors.destructive; })),
      _menu(new TrackerLevelMenu),
      _remove(new AppIconButton(kRuleRowRemoveGlyph, QString()))
{
    setObjectName(QStringLiteral("tracker-rule-row"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(10);
    row->addWidget(_square, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    // Stretches above and below centre a one-line row on its controls; an alignment would give the
    // text its one-line hint and cut a wrapped warning.
    column->addStretch(1);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(6);
    titleLine->addWidget(_title, 1);
    titleLine->addWidget(_mark, 0, Qt::AlignVCenter);
    column->addLayout(titleLine);
    column->addWidget(_line);
    column->addStretch(1);
    row->addLayout(column, 1);
    row->addWidget(_note, 0, Qt::AlignVCenter);
    row->addWidget(_menu, 0, Qt::AlignVCenter);
    _remove->setBoxSize(28);
    _remove->setIconSize(14);
    _remove->setObjectName(QStringLiteral("tracker-rule-remove"));
    row->addWidget(_remove, 0, Qt::AlignVCenter);
    _menu->setObjectName(QStringLiteral("tracker-rule-level"));
    connect(_menu, &TrackerLevelMenu::levelChosen, this, &TrackerRuleRow::levelChosen);
    connect(_remove, &AppInteraction::tapped, this, &TrackerRuleRow::removeRequested);
    setFields({});
}

void TrackerRuleRow::setFields(const TrackerRuleRowFields& fields)
{
    // A list binds its kept rows again on every change of the rules: the same fields change nothing.
    if (_shown && fields == _fields)
        return;
    _shown = true;
    _fields = fields;
    _square->setVisible(fields.appName.has_value());
    if (fields.appName)
        _square->setName(*fields.appName);
    _title->setText(fields.title);
    _mark->setVisible(fields.automatic);
    const std::optional<QString> line = fields.warning ? fields.warning : fields.subtitle;
    _line->setText(line.value_or(QString()));
    _line->setVisible(line.has_value());
    _note->setText(fields.note.value_or(QString()));
    _note->setVisible(fields.note.has_value());
    const bool menu = fields.level && fields.hasLevelHandler;
    _menu->setVisible(menu);
    if (fields.level)
        _menu->setLevel(*fields.level, fields.title);
    _remove->setVisible(fields.hasRemoveHandler);
    _remove->setTooltip(QStringLiteral("Remove ") + fields.title);
    restyle();
    updateGeometry();
}

QString TrackerRuleRow::lineText() const
{
    return _fields.warning ? *_fields.warning : _fields.subtitle.value_or(QString());
}

void TrackerRuleRow::setHairline(bool hairline)
{
    if (_hairline == hairline)
        return;
    _hairline = hairline;
    update();
}

void TrackerRuleRow::restyle()
{
    const AppTokens& tokens = currentTokens();
    _title->setColor(tokens.color(ColorRole::TextPrimary));
    _line->setColor(_fields.warning ? tokens.colors.warning : tokens.color(ColorRole::TextSecondary));
}

void TrackerRuleRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The theme's change reaches every widget as a new application palette.
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void TrackerRuleRow::paintEvent(QPaintEvent*)
{
    if (!_hairline)
        return;
    QPainter painter(this);
    painter.setPen(QPen(currentTokens().color(ColorRole::Border), 1));
    painter.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
}

} // namespace tolvik
