#include "galleries/agents/wendo_bar_gallery.h"

#include "core/chat/mention_tokens.h"
#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "providers/state/state_container.h"
#include "widgets/wendo_bar/wendo_control_panel.h"
#include "widgets/ui/text/atom_text_edit.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {
namespace {

// A page with a few lines of content under the bar.
class WendoBarGalleryPage final : public QWidget
{
public:
    explicit WendoBarGalleryPage(const QString& look) : _look(look)
    {
        resize(900, 520);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(32, 28, 32, 28);
        column->setSpacing(10);
        const AppTokens& tokens = currentTokens();
        for (const char* line : {"Roadmap", "Ship the assistant bar to every page.",
                                 "Drafts stay per workspace; mentions reach people and pages.",
                                 "Dictation records and transcribes on the server."}) {
            auto* label = new QLabel(QString::fromUtf8(line), this);
            label->setTextFormat(Qt::PlainText);
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, tokens.color(ColorRole::TextPrimary));
            label->setPalette(palette);
            column->addWidget(label);
        }
        column->addStretch(1);

        WendoControlPanelDeps deps;
        deps.state = &_state;
        deps.listPeople = []() -> QCoro::Task<QList<EditorPerson>> {
            co_return QList<EditorPerson>{{QStringLiteral("u2"), QStringLiteral("Ann Lee"), std::nullopt},
                                          {QStringLiteral("u3"), QStringLiteral("Bo Chen"), std::nullopt}};
        };
        deps.searchEntities = [](QString, QStringList) -> QCoro::Task<QList<LinkableEntity>> {
            co_return QList<LinkableEntity>{
                {QStringLiteral("d1"), QStringLiteral("document"), QStringLiteral("Roadmap"), std::nullopt, std::nullopt},
                {QStringLiteral("t1"), QStringLiteral("task"), QStringLiteral("Write the release notes"), std::nullopt,
                 std::nullopt}};
        };
        deps.startRecorder = []() -> QCoro::Task<RecorderStart> { co_return RecorderStart::started; };
        deps.scheduler = &_still;

        WendoControlPanelInputs inputs;
        inputs.draftKey = WendoBarDraftKey{QStringLiteral("gallery-team"), QStringLiteral("gallery-user")};
        inputs.smartComposer = true;
        inputs.onOpen = [] {};
        inputs.onSubmit = [](const QString&) { return true; };
        inputs.onRecordMeeting = [] {};
        inputs.onUploadRecording = [] {};
        inputs.sending = look == QLatin1String("sending");
        if (look == QLatin1String("focused_prefill"))
            inputs.pageMention =
                buildMentionToken(QStringLiteral("doc"), QStringLiteral("d1"), QStringLiteral("Roadmap"));
        _bar = new WendoControlPanel(std::move(inputs), std::move(deps), this);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        _bar->placeIn(rect());
    }
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        if (_staged)
            return;
        _staged = true;
        _bar->placeIn(rect());
        // The focused looks need the window active before the field takes the focus.
        activateWindow();
        const bool focused = _look == QLatin1String("focused_prefill") || _look == QLatin1String("mention_picker");
        QTimer::singleShot(0, this, [this, focused] {
            if (focused) {
                QApplication::setActiveWindow(window());
                _bar->field()->setFocus(Qt::OtherFocusReason);
            }
            if (_look == QLatin1String("mention_picker"))
                _bar->field()->insertPlainText(QStringLiteral("Ask @"));
            _bar->settleAnimations();
            if (_look == QLatin1String("recording")) {
                if (auto* mic = _bar->findChild<WendoBarButton*>(QStringLiteral("wendo-dictate-button")))
                    mic->click();
            }
        });
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), currentTokens().color(ColorRole::Background));
    }

private:
    // Still pictures: no timer of the bar ever fires.
    class WendoGalleryStillScheduler final : public Scheduler
    {
    public:
        TimerHandle singleShot(qint64, std::function<void()>) override { return TimerHandle(std::make_shared<bool>(false)); }
        TimerHandle periodic(qint64, std::function<void()>) override { return TimerHandle(std::make_shared<bool>(false)); }
    };

    QString _look;
    WendoGalleryStillScheduler _still;
    StateContainer _state;
    WendoControlPanel* _bar = nullptr;
    bool _staged = false;
};

} // namespace

std::unique_ptr<QWidget> createWendoBarGallery(const QString& look)
{
    return std::make_unique<WendoBarGalleryPage>(look);
}

} // namespace tolvik
