#include "screens/shell/feedback_dialog.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/feedback/bug_report_sending.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/text/themed_label.h"

#include <QBuffer>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace tolvik {
namespace {

constexpr char32_t kFeedbackImageGlyph = 0xE0F6;
constexpr char32_t kFeedbackRemoveGlyph = 0xE1B2;
constexpr int kFeedbackThumbnailSize = 56;

QColor feedbackPrimary()
{
    return AppleColors::getPrimary(ThemeController::instance().brightness());
}

QColor feedbackAlpha(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return color;
}

QFont feedbackFont(int weight, double size)
{
    return AppleTypography::role(weight, size).toFont();
}

// The layer shown while files are dragged over the body; it lets pointer events through.
class FeedbackDropLayer : public QWidget
{
public:
    explicit FeedbackDropLayer(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("feedbackDropLayer"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor primary = feedbackPrimary();
        painter.setPen(QPen(feedbackAlpha(primary, 0.6), 2));
        painter.setBrush(feedbackAlpha(primary, 0.12));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 16, 16);
        const QString text = QStringLiteral("Drop screenshot to attach");
        const QFont font = feedbackFont(AppleTypography::semibold(), 13);
        painter.setFont(font);
        const QFontMetrics metrics(font);
        const QRectF pill(0, 0, metrics.horizontalAdvance(text) + 28, metrics.height() + 14);
        const QRectF placed = pill.translated(QRectF(rect()).center() - pill.center());
        painter.setPen(Qt::NoPen);
        painter.setBrush(primary);
        painter.drawRoundedRect(placed, placed.height() / 2, placed.height() / 2);
        painter.setPen(AppleColors::getPrimaryForeground(ThemeController::instance().brightness()));
        painter.drawText(placed, Qt::AlignCenter, text);
    }
};

// The 56-point thumbnail, cropped to fill with rounded corners.
class FeedbackThumbnail : public QLabel
{
public:
    using QLabel::QLabel;
    void setImage(const QImage& image)
    {
        _image = image;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 6, 6);
        painter.setClipPath(clip);
        if (_image.isNull()) {
            painter.fillRect(rect(), currentTokens().ink(InkStep::ink10));
            return;
        }
        const QImage scaled = _image.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        const QPoint offset((scaled.width() - width()) / 2, (scaled.height() - height()) / 2);
        painter.drawImage(QPoint(0, 0), scaled, QRect(offset, size()));
    }

private:
    QImage _image;
};

AppButton* feedbackSmallButton(const QString& label, char32_t glyph, const char* key)
{
    auto* button = new AppButton(label);
    button->setObjectName(QLatin1String(key));
    button->setVariant(AppButtonVariant::outline);
    button->setSize(AppButtonSize::xs);
    button->setIcon(glyph);
    return button;
}

QString feedbackDefaultChooser(QWidget* parent)
{
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Choose a screenshot"), QString(),
                                        QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.webp *.heic)"));
}

[[nodiscard]] QCoro::Task<void> runBugReportUpload(QPointer<SnackBarHost> snacks, BugReportSend send, BugReport report)
{
    std::exception_ptr failure;
    BugReportNotice notice;
    try {
        QCoro::Task<BugReportNotice> sending = send(report);
        notice = co_await sending;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!snacks)
        co_return;
    if (!failure) {
        snacks->show({notice.text, {}, {}, notice.durationMs});
        co_return;
    }
    // Stays until used or dismissed; "Retry" sends the same report again.
    snacks->show({bug_report::failureText(failure), QStringLiteral("Retry"),
                  [snacks, send, report] { startBugReportUpload(snacks, send, report); }, 0});
}

} // namespace

FeedbackScreenshotRow::FeedbackScreenshotRow(std::function<void()> choose, std::function<void()> paste,
                                             std::function<void()> remove, QWidget* parent)
    : QWidget(parent), _empty(new QWidget), _attached(new QWidget), _thumbnail(new FeedbackThumbnail)
{
    setObjectName(QStringLiteral("feedbackScreenshotRow"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(_empty);
    stack->addWidget(_attached);

    auto* emptyRow = new QHBoxLayout(_empty);
    emptyRow->setContentsMargins(0, 0, 0, 0);
    emptyRow->setSpacing(8);
    auto* icon = new GlyphLabel(kFeedbackImageGlyph, 16, [] { return currentTokens().ink(InkStep::ink60); });
    emptyRow->addWidget(icon);
    auto* prompt = new ThemedLabel(QStringLiteral("Attach a screenshot — AI will diagnose the bug"),
                                   [] { return feedbackFont(AppleTypography::regular(), 12); },
                                   [] { return currentTokens().ink(InkStep::ink70); });
    prompt->setWordWrap(true);
    emptyRow->addWidget(prompt, 1);
    AppButton* pasteButton = feedbackSmallButton(QStringLiteral("Paste"), kFeedbackImageGlyph, "feedbackPaste");
    AppButton* chooseButton = feedbackSmallButton(QStringLiteral("Choose"), glyphs::kPlus, "feedbackChoose");
    connect(pasteButton, &AppInteraction::tapped, this, [paste] { paste(); });
    connect(chooseButton, &AppInteraction::tapped, this, [choose] { choose(); });
    emptyRow->addWidget(pasteButton);
    emptyRow->addWidget(chooseButton);

    auto* attachedRow = new QHBoxLayout(_attached);
    attachedRow->setContentsMargins(0, 0, 0, 0);
    attachedRow->setSpacing(10);
    _thumbnail->setObjectName(QStringLiteral("feedbackThumbnail"));
    _thumbnail->setFixedSize(kFeedbackThumbnailSize, kFeedbackThumbnailSize);
    attachedRow->addWidget(_thumbnail);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    _name = new ThemedLabel(QString(), [] { return feedbackFont(AppleTypography::semibold(), 13); },
                            [] { return currentTokens().ink(InkStep::ink90); });
    _name->setObjectName(QStringLiteral("feedbackScreenshotName"));
    _size = new ThemedLabel(QString(), [] { return feedbackFont(AppleTypography::regular(), 11); },
                            [] { return currentTokens().ink(InkStep::ink60); });
    _size->setObjectName(QStringLiteral("feedbackScreenshotSize"));
    texts->addStretch(1);
    texts->addWidget(_name);
    texts->addWidget(_size);
    texts->addStretch(1);
    attachedRow->addLayout(texts, 1);
    auto* removeButton = new AppIconButton(kFeedbackRemoveGlyph, QStringLiteral("Remove screenshot"));
    removeButton->setObjectName(QStringLiteral("feedbackRemoveScreenshot"));
    connect(removeButton, &AppInteraction::tapped, this, [remove] { remove(); });
    attachedRow->addWidget(removeButton);
    setScreenshot(std::nullopt, QString());
}

void FeedbackScreenshotRow::setScreenshot(const std::optional<QByteArray>& bytes, const QString& name)
{
    _empty->setVisible(!bytes);
    _attached->setVisible(bytes.has_value());
    if (!bytes)
        return;
    static_cast<FeedbackThumbnail*>(_thumbnail)->setImage(QImage::fromData(*bytes));
    const QString shown = name.isEmpty() ? QStringLiteral("Screenshot attached") : name;
    _name->setText(_name->fontMetrics().elidedText(shown, Qt::ElideRight, 240));
    _name->setToolTip(shown);
    _name->setProperty("fullText", shown);
    _size->setText(QString::number(qRound64(double(bytes->size()) / 1024.0))
                   + QStringLiteral(" KB · AI will diagnose on send"));
}

QString FeedbackScreenshotRow::nameText() const
{
    return _name->property("fullText").toString();
}

QString FeedbackScreenshotRow::sizeText() const
{
    return _size->text();
}

FeedbackDialog::FeedbackDialog(QString pageId, BugReportSend send, QWidget* parent)
    : QWidget(parent), _pageId(std::move(pageId)), _description(new QPlainTextEdit),
      _chooser(feedbackDefaultChooser), _sendReport(std::move(send))
{
    setObjectName(QStringLiteral("feedbackBody"));
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* intro = new ThemedLabel(
        QStringLiteral("Report a bug or suggest an improvement. You'll earn credits for helping us improve."),
        [] { return feedbackFont(AppleTypography::regular(), 13); },
        [] { return currentTokens().ink(InkStep::ink70); });
    intro->setObjectName(QStringLiteral("feedbackIntro"));
    intro->setWordWrap(true);
    column->addWidget(intro);

    _description->setObjectName(QStringLiteral("feedbackDescription"));
    _description->setTabChangesFocus(true);
    const QFontMetrics metrics(_description->font());
    _description->setFixedHeight(metrics.lineSpacing() * 4 + 20);
    _description->installEventFilter(this);
    column->addWidget(_description);

    _helper = new ThemedLabel(QString(), [] { return feedbackFont(AppleTypography::regular(), 11); },
                              [] { return currentTokens().ink(InkStep::ink60); });
    _helper->setObjectName(QStringLiteral("feedbackHelperLine"));
    column->addWidget(_helper);

    _row = new FeedbackScreenshotRow([this] { pickScreenshot(); }, [this] { pasteScreenshot(); },
                                     [this] { clearScreenshot(); });
    column->addWidget(_row);

    _footer = new ThemedLabel(QString(), [] { return feedbackFont(AppleTypography::regular(), 10); },
                              [] { return currentTokens().ink(InkStep::ink60); });
    _footer->setObjectName(QStringLiteral("feedbackFooter"));
    _footer->setWordWrap(true);
    column->addWidget(_footer);

    _dropLayer = new FeedbackDropLayer(this);
    installEventFilter(this);
    connect(_description, &QPlainTextEdit::textChanged, this, [this] { refresh(); });
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { refresh(); });
    refresh();
    // The body holds the focus at first, so the paste keys work at once.
    QTimer::singleShot(0, this, [this] {
        if (!_description->hasFocus())
            setFocus(Qt::OtherFocusReason);
    });
}

void FeedbackDialog::setSendButton(AppButton* send)
{
    _send = send;
    refresh();
}

int FeedbackDialog::charCount() const
{
    return bug_report::charCount(_description->toPlainText());
}

bool FeedbackDialog::canSend() const
{
    return bug_report::canSend(_description->toPlainText(), _screenshot.has_value());
}

QString FeedbackDialog::helperLine() const
{
    return _helper->text();
}

void FeedbackDialog::refresh()
{
    const bool attached = _screenshot.has_value();
    _helper->setText(bug_report::helperLine(_description->toPlainText(), attached, &_warning));
    const bool warning = _warning;
    _helper->setColorSource([warning] {
        return warning ? currentTokens().colors.warning : currentTokens().ink(InkStep::ink60);
    });
    _description->setPlaceholderText(attached ? QStringLiteral("Add context (optional)…")
                                              : QStringLiteral("Describe the technical issue or suggestion..."));
    const AppTokens& tokens = currentTokens();
    const QColor border = warning ? feedbackAlpha(tokens.colors.warning, 0.5) : tokens.ink(InkStep::ink15);
    _description->setStyleSheet(
        QStringLiteral("QPlainTextEdit#feedbackDescription { border: 1px solid %1; border-radius: 12px; "
                       "padding: 6px 8px; background: transparent; color: %2; }")
            .arg(border.name(QColor::HexArgb), tokens.ink(InkStep::ink90).name(QColor::HexArgb)));
    _footer->setText(attached ? QStringLiteral("AI will analyze the screenshot against the codebase, diagnose the "
                                               "issue, and create a task with estimates.")
                              : QStringLiteral("By sending, you allow Tolvik to review related technical info to "
                                               "help address your feedback."));
    _row->setScreenshot(_screenshot, _screenshotName);
    if (_send)
        _send->setInteractionEnabled(canSend());
}

bool FeedbackDialog::closed() const
{
    const PanelRoute* route = PanelRoute::of(this);
    return route && route->isFinished();
}

void FeedbackDialog::tell(const QString& text)
{
    if (SnackBarHost* snacks = SnackBarHost::forWidget(this))
        snacks->show({text, {}, {}, 4000});
}

void FeedbackDialog::attach(QByteArray bytes, QString name)
{
    _screenshot = std::move(bytes);
    _screenshotName = std::move(name);
    refresh();
}

void FeedbackDialog::clearScreenshot()
{
    _screenshot.reset();
    _screenshotName.clear();
    refresh();
}

void FeedbackDialog::pasteScreenshot()
{
    if (closed())
        return;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QByteArray bytes;
    if (data && data->hasFormat(QStringLiteral("image/png"))) {
        bytes = data->data(QStringLiteral("image/png"));
    } else if (data && data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        if (!image.isNull()) {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            if (!image.save(&buffer, "PNG")) {
                tell(QStringLiteral("Could not read clipboard image: the image could not be encoded as PNG"));
                return;
            }
        }
    }
    if (bytes.isEmpty()) {
        tell(QStringLiteral("No image on the clipboard. Copy a screenshot first."));
        return;
    }
    if (bytes.size() > bug_report::kMaxScreenshotBytes) {
        tell(bug_report::clipboardTooLargeMessage(bytes.size()));
        return;
    }
    attach(std::move(bytes), QStringLiteral("clipboard-screenshot.png"));
}

std::optional<QByteArray> FeedbackDialog::readImageFile(const QString& path, QString* message,
                                                        QString* readError) const
{
    // The size first: a file over the limit is never read.
    const QFileInfo info(path);
    if (!info.isFile()) {
        *readError = QStringLiteral("PathNotFoundException: Cannot open file, path = '%1'").arg(path);
        return std::nullopt;
    }
    if (info.size() > bug_report::kMaxScreenshotBytes) {
        *message = bug_report::fileTooLargeMessage(info.size());
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *readError = file.errorString();
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    if (bytes.size() > bug_report::kMaxScreenshotBytes) {
        *message = bug_report::fileTooLargeMessage(bytes.size());
        return std::nullopt;
    }
    return bytes;
}

void FeedbackDialog::pickScreenshot()
{
    if (closed() || !_chooser)
        return;
    QPointer<FeedbackDialog> self(this);
    const QString path = _chooser(this);
    if (!self || path.isEmpty() || closed())
        return;
    QString message;
    QString readError;
    std::optional<QByteArray> bytes = readImageFile(path, &message, &readError);
    if (!bytes) {
        // Only the limit is told; a failed read changes nothing.
        if (!message.isEmpty())
            tell(message);
        return;
    }
    attach(std::move(*bytes), QFileInfo(path).fileName());
}

void FeedbackDialog::handleDroppedFiles(const QList<QUrl>& urls)
{
    setDragOver(false);
    if (urls.isEmpty() || closed())
        return;
    const QUrl& first = urls.first();
    const QString path = first.isLocalFile() ? first.toLocalFile() : first.path();
    if (!bug_report::isAcceptedImagePath(path)) {
        tell(QStringLiteral("Drop an image file (PNG, JPG, etc.)."));
        return;
    }
    QString message;
    QString readError;
    std::optional<QByteArray> bytes;
    if (first.isLocalFile())
        bytes = readImageFile(path, &message, &readError);
    else
        readError = QStringLiteral("not a local file: ") + first.toDisplayString();
    if (!bytes) {
        tell(message.isEmpty() ? QStringLiteral("Could not read dropped file: ") + readError : message);
        return;
    }
    attach(std::move(*bytes), QFileInfo(path).fileName());
}

void FeedbackDialog::send()
{
    if (!canSend() || closed())
        return;
    QPointer<SnackBarHost> snacks = SnackBarHost::forWidget(this);
    BugReport report{_description->toPlainText().trimmed(), _screenshot, _screenshotName, _pageId};
    if (PanelRoute* route = PanelRoute::of(this))
        route->close(true);
    if (snacks)
        snacks->show({QStringLiteral("Bug submitted — analyzing in background"), {}, {}, 3000});
    startBugReportUpload(snacks, _sendReport, std::move(report));
}

bool FeedbackDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool chord = key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
        if (key->key() == Qt::Key_V && chord && !key->isAutoRepeat())
            pasteScreenshot();
    }
    // Never consumed: a text paste goes on as usual.
    return QWidget::eventFilter(watched, event);
}

void FeedbackDialog::setDragOver(bool over)
{
    _dragOver = over;
    _dropLayer->setGeometry(rect());
    _dropLayer->setVisible(over);
    _dropLayer->raise();
}

void FeedbackDialog::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData()->hasUrls())
        return;
    event->acceptProposedAction();
    setDragOver(true);
}

void FeedbackDialog::dragLeaveEvent(QDragLeaveEvent*)
{
    setDragOver(false);
}

void FeedbackDialog::dropEvent(QDropEvent* event)
{
    event->acceptProposedAction();
    handleDroppedFiles(event->mimeData()->urls());
}

void FeedbackDialog::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _dropLayer->setGeometry(rect());
}

void startBugReportUpload(QPointer<SnackBarHost> snacks, BugReportSend send, BugReport report)
{
    spawn(runBugReportUpload(std::move(snacks), std::move(send), std::move(report)), "bug report upload");
}

void showFeedbackDialog(QWidget* context, BugReportSend send, const QString& pageId)
{
    PanelBuilder builder = [pageId, send](PanelRoute& route) -> QWidget* {
        QPointer<PanelRoute> guard(&route);
        auto* body = new FeedbackDialog(pageId, send);
        auto* title = new QWidget;
        auto* titleColumn = new QVBoxLayout(title);
        titleColumn->setContentsMargins(0, 0, 0, 0);
        auto* heading = new ThemedLabel(QStringLiteral("Send feedback"),
                                        [] { return feedbackFont(600, AppFontSizes::title()); },
                                        [] { return currentTokens().ink(InkStep::ink90); });
        heading->setObjectName(QStringLiteral("feedbackTitle"));
        titleColumn->addWidget(heading);

        auto* cancel = new AppButton(QStringLiteral("Cancel"));
        cancel->setObjectName(QStringLiteral("feedbackCancel"));
        cancel->setVariant(AppButtonVariant::ghost);
        QObject::connect(cancel, &AppInteraction::tapped, cancel, [guard] {
            if (guard)
                guard->dismiss();
        });
        auto* send = new AppButton(QStringLiteral("Send"));
        send->setObjectName(QStringLiteral("feedbackSend"));
        QPointer<FeedbackDialog> bodyGuard(body);
        QObject::connect(send, &AppInteraction::tapped, send, [bodyGuard] {
            if (bodyGuard)
                bodyGuard->send();
        });
        body->setSendButton(send);
        auto* panel = new AdaptivePanel(title, body, {cancel, send}, 412, 0, false, true);
        panel->setObjectName(QStringLiteral("feedbackPanel"));
        return panel;
    };
    // The screenshot row changes the panel's height.
    openAdaptivePanel(context, builder, {.followContentSize = true});
}

} // namespace tolvik
