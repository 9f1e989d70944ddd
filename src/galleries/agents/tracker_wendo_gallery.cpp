#include "galleries/agents/tracker_wendo_gallery.h"

#include "core/chat/mention_tokens.h"
#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "utils/time/clock.h"
#include "widgets/time_tracking/tracker_wendo_drawer.h"
#include "widgets/ui/text/atom_text_edit.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {
namespace {

class TrackerWendoGalleryPage final : public QWidget
{
public:
    explicit TrackerWendoGalleryPage(const QString& look)
    {
        const bool open = look != QLatin1String("collapsed_unread");
        resize(440, open ? 560 : 300);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 16, 0, 0);
        column->setSpacing(0);
        const AppTokens& tokens = currentTokens();
        auto* rows = new QWidget(this);
        auto* rowColumn = new QVBoxLayout(rows);
        rowColumn->setContentsMargins(16, 0, 16, 8);
        rowColumn->setSpacing(8);
        for (const char* row : {"09:00  Figma · Onboarding flow  1 h 20 min", "10:20  Slack · #design  25 min",
                                "10:45  Xcode · Tolvik  1 h 05 min"}) {
            auto* label = new QLabel(QString::fromUtf8(row), rows);
            label->setTextFormat(Qt::PlainText);
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, tokens.color(ColorRole::TextPrimary));
            label->setPalette(palette);
            rowColumn->addWidget(label);
        }
        rowColumn->addStretch(1);
        column->addWidget(rows, 2);

        auto* drawer = new TrackerWendoDrawer(TrackerWendoDrawerCallbacks{}, this);
        column->addWidget(drawer, open ? 3 : 0);

        const Instant now = Clock::instance().now();
        TrackerWendoLine question;
        question.id = QStringLiteral("g1");
        question.mine = true;
        question.name = QStringLiteral("Ann Lee");
        question.text = QStringLiteral("How long did I spend on the onboarding flow?");
        question.at = now.plusMillis(-120000);
        TrackerWendoLine answer;
        answer.id = QStringLiteral("g2");
        answer.text = QStringLiteral("**1 h 20 min** in Figma this morning. Shall I log it to *Onboarding flow*?");
        answer.at = now.plusMillis(-60000);

        TrackerWendoDrawerInputs inputs;
        inputs.open = open;
        if (look == QLatin1String("collapsed_unread")) {
            inputs.lines = {question, answer};
        } else if (look == QLatin1String("open_actions")) {
            answer.actions = {TrackerWendoAction{QStringLiteral("ap1"), QStringLiteral("Log 1 h 20 min"), true, true},
                              TrackerWendoAction{QStringLiteral("ap1"), QStringLiteral("Not now"), false, false}};
            inputs.lines = {question, answer};
            inputs.readAt = answer.at;
            inputs.onOpenThread = [] {};
        } else {
            inputs.lines = {question};
            inputs.working = true;
            inputs.onOpenThread = [] {};
        }
        drawer->setInputs(inputs);
        if (look == QLatin1String("open_actions")) {
            TrackerChip chip;
            chip.kind = TrackerChipKind::app;
            chip.appName = QStringLiteral("Figma");
            chip.label = QStringLiteral("Figma");
            drawer->insert(chip);
            drawer->composer()->insertPlainText(QStringLiteral("to "));
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), currentTokens().color(ColorRole::Background));
    }
};

} // namespace

std::unique_ptr<QWidget> createTrackerWendoGallery(const QString& look)
{
    return std::make_unique<TrackerWendoGalleryPage>(look);
}

} // namespace tolvik
