#pragma once

#include "models/chat/agents/ai_message_content.h"
#include "models/chat/agents/wizard_plan.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

namespace tolvik {

class AppButton;

// An AI reply with structured content: its text with document, task and web
// links in a bubble-shaped panel, then choice chips (choiceSelection) or the
// plan card (planProposal).
class DynamicAIChatMessage : public QWidget
{
    Q_OBJECT

public:
    struct Actions
    {
        // Creates the accepted plan; true when it was created, and the button stays done then.
        std::function<QCoro::Task<bool>(PlanProposal plan)> planCreator;
        std::function<void(const QString& documentId)> openDocument;
        std::function<void(const QString& taskId)> openTask;
        // An http(s) address; `external` for the Gmail and Google Calendar web apps.
        std::function<void(const QString& address, bool external)> openWeb;
    };

    DynamicAIChatMessage(AIMessageContent content, Actions actions, QWidget* parent = nullptr);

    QLabel* textLabel() const { return _text; }
    QList<AppButton*> choiceChips() const { return _chips; }
    AppButton* createPlanButton() const { return _create; }
    // Acts as a tap on the link at `index` of the text's links.
    void activateLink(int index);

    static QString createPlanLabel() { return QStringLiteral("Create My Task Plan >"); }

Q_SIGNALS:
    // A choice chip was tapped (each tap sends again).
    void optionSelected(const QString& text);

private:
    QCoro::Task<void> createPlan();

    AIMessageContent _content;
    Actions _actions;
    QList<WizardTextLink> _links;
    QLabel* _text = nullptr;
    QList<AppButton*> _chips;
    AppButton* _create = nullptr;
    bool _planCreated = false;
};

} // namespace tolvik
