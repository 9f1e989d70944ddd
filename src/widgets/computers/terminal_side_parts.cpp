#include "widgets/computers/terminal_side_parts.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/computers/terminal_pane.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/wrap_row.h"
#include "widgets/ui/motion/app_spinner.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kUploadClipGlyph = 0xE12D;  // paperclip
constexpr char32_t kUploadAlertGlyph = 0xE077; // alert-circle

QFont portFont()
{
    QFont font = AppleTypography::captionStyle().toFont();
    font.setFamily(AppleTypography::monoFontFamily());
    return font;
}

// ":<port>", a link on this machine.
class PortLink final : public QWidget
{
public:
    PortLink(ListeningPort port, bool here, QString tooltip, std::function<void()> open, QWidget* parent)
        : QWidget(parent), _text(QStringLiteral(":") + QString::number(port.port)), _here(here), _open(std::move(open))
    {
        setToolTip(tooltip);
        setAccessibleName(tooltip);
        if (_here)
            setCursor(Qt::PointingHandCursor);
    }
    QColor color() const { return _here ? currentTokens().colors.mePrimary : currentTokens().ink(50); }
    bool isLink() const { return _here; }

protected:
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(portFont());
        return {metrics.horizontalAdvance(_text) + 2, metrics.height()};
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(portFont());
        painter.setPen(color());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, _text);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (_here && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _open)
            _open();
    }

private:
    QString _text;
    bool _here;
    std::function<void()> _open;
};

} // namespace

TerminalUploadChip::TerminalUploadChip(const TerminalUpload& upload, bool controlling, QWidget* parent)
    : QWidget(parent), _id(upload.id)
{
    setObjectName(QStringLiteral("uploadChip"));
    const bool failed = upload.state == TerminalUploadState::failed;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 3, failed ? 4 : 12, 3);
    row->setSpacing(6);
    if (upload.state == TerminalUploadState::sending) {
        auto* spinner = new AppSpinner(AppSpinnerSize::xs, this);
        spinner->setObjectName(QStringLiteral("uploadChip.spinner"));
        row->addWidget(spinner);
    } else {
        auto* icon = new AppIconButton(failed ? kUploadAlertGlyph : kUploadClipGlyph, QString(), this);
        icon->setObjectName(QStringLiteral("uploadChip.icon"));
        icon->setInteractionEnabled(false);
        icon->setShowTooltip(false);
        icon->setBoxSize(16);
        icon->setIconSize(14);
        if (failed)
            icon->setIdleColor(currentTokens().colors.destructive);
        else
            icon->setIdleInk(50);
        row->addWidget(icon);
    }
    const QString text = failed ? upload.name + QStringLiteral(": ") + upload.error.value_or(QString()) : upload.name;
    _text = new TerminalElidedText(text, [] { return AppleTypography::captionStyle().toFont(); },
                                   [] { return currentTokens().ink(80); }, this);
    row->addWidget(_text, 1);
    if (failed) {
        if (upload.retryable) {
            _retry = new AppButton(QStringLiteral("Retry"), this);
            _retry->setObjectName(QStringLiteral("uploadChip.retry"));
            _retry->setVariant(AppButtonVariant::ghost);
            _retry->setSize(AppButtonSize::xs);
            _retry->setInteractionEnabled(controlling);
            // A labelled button keeps no tooltip of its own: this one tells why it is off.
            _retry->setToolTip(controlling ? QString() : QStringLiteral("Take the keyboard to attach files."));
            connect(_retry, &AppInteraction::tapped, this, [this] { Q_EMIT retryRequested(_id); });
            row->addWidget(_retry);
        }
        _dismiss = new AppIconButton(glyphs::kX, QStringLiteral("Dismiss ") + upload.name, this);
        _dismiss->setObjectName(QStringLiteral("uploadChip.dismiss"));
        _dismiss->setBoxSize(20);
        _dismiss->setIconSize(12);
        connect(_dismiss, &AppInteraction::tapped, this, [this] { Q_EMIT dismissRequested(_id); });
        row->addWidget(_dismiss);
    }
    // A live region: screen readers hear each change of state.
    setAccessibleName(failed ? QString(QStringLiteral("Couldn't attach ") + text) : QString(QStringLiteral("Attaching ") + upload.name));
}

QString TerminalUploadChip::text() const
{
    return _text->text();
}

void TerminalUploadChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(currentTokens().colors.surfaceRaised);
    const double radius = height() / 2.0;
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
}

TerminalUploadChips::TerminalUploadChips(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("uploadChips"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
}

void TerminalUploadChips::setUploads(QList<TerminalUpload> uploads, bool controlling)
{
    qDeleteAll(_chips);
    _chips.clear();
    auto* column = static_cast<QVBoxLayout*>(layout());
    for (const TerminalUpload& upload : uploads) {
        auto* chip = new TerminalUploadChip(upload, controlling, this);
        connect(chip, &TerminalUploadChip::retryRequested, this, &TerminalUploadChips::retryRequested);
        connect(chip, &TerminalUploadChip::dismissRequested, this, &TerminalUploadChips::dismissRequested);
        column->addWidget(chip, 0, Qt::AlignLeft);
        _chips.append(chip);
    }
    setVisible(!_chips.isEmpty());
}

PortLinks::PortLinks(ThisComputer thisComputer, QWidget* parent)
    : QWidget(parent), _thisComputer(std::move(thisComputer)), _opener([](const QUrl& url) { QDesktopServices::openUrl(url); })
{
    setObjectName(QStringLiteral("portLinks"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    QPointer<PortLinks> self(this);
    _stopListening = _thisComputer.listen([self] {
        if (self)
            self->rebuild();
    });
    rebuild();
}

PortLinks::~PortLinks()
{
    if (_stopListening)
        _stopListening();
}

void PortLinks::setPorts(QList<ListeningPort> ports, QString computerId, std::optional<QString> location)
{
    _ports = std::move(ports);
    _computerId = std::move(computerId);
    _location = std::move(location);
    rebuild();
}

bool PortLinks::here() const
{
    return !_computerId.isEmpty() && _thisComputer.isThis(_computerId);
}

QString PortLinks::tooltipFor(const ListeningPort& port, bool here, const std::optional<QString>& location)
{
    const QString number = QString::number(port.port);
    if (here)
        return QStringLiteral("Open ") + port.process.value_or(QStringLiteral("the server")) + QStringLiteral(" on port ")
            + number;
    return port.process.value_or(QStringLiteral("A server")) + QStringLiteral(" on port ") + number
        + QStringLiteral(" of ") + location.value_or(QStringLiteral("the session's computer"))
        + QStringLiteral("; open it there");
}

void PortLinks::rebuild()
{
    // The row keeps its children's pointers: a fresh row for fresh links.
    delete _row;
    _links.clear();
    _row = new WrapRow(8, this);
    layout()->addWidget(_row);
    setVisible(!_ports.isEmpty());
    const bool isHere = here();
    for (const ListeningPort& port : _ports) {
        QPointer<PortLinks> self(this);
        const QUrl address(portUri(int(port.port), port.address));
        auto* link = new PortLink(port, isHere, tooltipFor(port, isHere, _location), [self, address] {
            if (self && self->_opener)
                self->_opener(address);
        }, _row);
        link->setObjectName(QStringLiteral("portLinks.port"));
        _row->add(link);
        _links.append(link);
    }
    _row->relayout();
}

} // namespace tolvik
