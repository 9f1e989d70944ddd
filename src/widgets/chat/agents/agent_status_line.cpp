#include "widgets/chat/agents/agent_status_line.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/chat/transcript/typing_indicator.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/app_spinner.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace tolvik {

namespace {

constexpr char32_t kAgentStatusClockGlyph = 0xE087; // clock

QColor agentStatusInk()
{
    return currentTokens().ink(40);
}

// One node for assistive tools: an image with the label, or nothing at all;
// the spinner and dots inside are never read.
class AgentStatusGlyphAccessible : public QAccessibleWidget
{
public:
    explicit AgentStatusGlyphAccessible(AgentStatusGlyph* glyph) : QAccessibleWidget(glyph, QAccessible::Graphic) {}

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.focusable = false;
        if (!static_cast<AgentStatusGlyph*>(widget())->semanticLabel())
            s.invisible = true;
        return s;
    }
    QString text(QAccessible::Text t) const override
    {
        const auto& label = static_cast<AgentStatusGlyph*>(widget())->semanticLabel();
        return t == QAccessible::Name && label ? *label : QString();
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
};

QAccessibleInterface* agentStatusGlyphAccessibleFactory(const QString&, QObject* object)
{
    if (auto* glyph = qobject_cast<AgentStatusGlyph*>(object))
        return new AgentStatusGlyphAccessible(glyph);
    return nullptr;
}

void agentStatusGlyphInstallAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(agentStatusGlyphAccessibleFactory);
        return true;
    }();
    (void)installed;
}

// One line cut with an ellipsis where the row gives it less than its width.
class AgentStatusLineText final : public QLabel
{
public:
    explicit AgentStatusLineText(const QString& text, QWidget* parent = nullptr) : QLabel(text, parent)
    {
        setTextFormat(Qt::PlainText);
        setObjectName(QStringLiteral("agent-status-text"));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        restyle();
    }

    void restyle()
    {
        const TextStyle style = AgentStatusLine::textStyle();
        setFont(style.toFont());
        QPalette p = palette();
        p.setColor(QPalette::WindowText, style.color);
        setPalette(p);
    }

    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, width());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }
};

} // namespace

AgentStatusGlyph::AgentStatusGlyph(AgentPhase phase, std::optional<QString> semanticLabel, QWidget* parent)
    : QWidget(parent), _phase(phase), _semanticLabel(std::move(semanticLabel))
{
    agentStatusGlyphInstallAccessibility();
    setObjectName(QStringLiteral("agent-status-glyph"));
    setFixedSize(12, 12);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (_semanticLabel)
        setAccessibleName(*_semanticLabel);
    if (_phase == AgentPhase::working) {
        _spinner = new AppSpinner(AppSpinnerSize::xs, this);
        _spinner->setColor(agentStatusInk());
        _spinner->setGeometry(rect());
    } else if (_phase == AgentPhase::thinking) {
        _dots = new AnimatedDots(agentStatusInk(), this);
        _dots->setGeometry(rect()); // the dots scale themselves down into the box
    }
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] {
        if (_spinner)
            _spinner->setColor(agentStatusInk());
        update();
    });
}

AgentStatusGlyph::~AgentStatusGlyph() = default;

void AgentStatusGlyph::paintEvent(QPaintEvent*)
{
    if (_phase != AgentPhase::needsYou)
        return; // the spinner and the dots draw themselves
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintAppGlyph(p, QRectF(rect()), kAgentStatusClockGlyph, 12, agentStatusInk());
}

AgentStatusLine::AgentStatusLine(QWidget* glyph, QWidget* text, QWidget* parent)
    : QWidget(parent), _glyph(glyph), _text(text)
{
    setObjectName(QStringLiteral("agent-status-line"));
    setMinimumHeight(20);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(_glyph, 0, Qt::AlignVCenter);
    row->addWidget(_text, 1, Qt::AlignVCenter);
    if (auto* line = dynamic_cast<AgentStatusLineText*>(_text)) {
        connect(&ThemeController::instance(), &ThemeController::changed, line, [line] { line->restyle(); });
    }
}

AgentStatusLine::AgentStatusLine(AgentPhase phase, const QString& text, QWidget* parent)
    : AgentStatusLine(new AgentStatusGlyph(phase), new AgentStatusLineText(text), parent)
{
}

TextStyle AgentStatusLine::textStyle()
{
    return AppleTypography::captionStyle().withColor(agentStatusInk());
}

QString AgentStatusLine::text() const
{
    if (auto* label = qobject_cast<QLabel*>(_text))
        return label->text();
    return {};
}

AgentActivityLabel::AgentActivityLabel(const AgentActivity& activity, bool hideGlyph, const TextStyle* style,
                                       QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("agent-activity-label"));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    if (!hideGlyph) {
        _glyph = new AgentStatusGlyph(activity.phase, std::nullopt, this);
        row->addWidget(_glyph, 0, Qt::AlignVCenter);
    }
    const QString line = agentActivityText(activity);
    auto* text = new AgentStatusLineText(line, this);
    if (style) {
        text->setFont(style->toFont());
        QPalette p = text->palette();
        p.setColor(QPalette::WindowText, style->color.isValid() ? style->color : agentStatusInk());
        text->setPalette(p);
    } else {
        connect(&ThemeController::instance(), &ThemeController::changed, text, [text] { text->restyle(); });
    }
    _text = text;
    row->addWidget(_text, 1, Qt::AlignVCenter);
    setAccessibleName(line);
}

QString AgentActivityLabel::text() const
{
    return _text->text();
}

} // namespace tolvik

