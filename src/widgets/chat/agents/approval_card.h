#pragma once

#include "models/linked_work/wait_record.h"
#include "utils/json/json.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace tolvik {

struct DocumentContributionPreview;
struct MailSendArguments;

// The read-only body of an approval: what the waiting action would do, drawn
// from the preview the agent stored with its message. Remote text is always
// plain text.

// False only for "thread_offer" previews, which have no body anywhere.
bool approvalPreviewHasBody(const Json& preview);
// The short header of an approval from its "tool_name", "tool" or "command";
// `fallback` when none names a known tool.
QString approvalHeaderOf(const std::optional<Json>& preview, const QString& fallback);
// "Cleared a blocker on "…"" or "… on a task".
QString blockerClearedLine(const Json& preview);

// Label and value of one argument line: the label in an 80-wide column, the
// value selectable beside it. nullptr for a missing value.
QWidget* approvalFieldRow(const QString& label, const std::optional<QString>& value, bool removed = false);

// Labelled rows of a tool call's argument map (before → after changes,
// removed entries in the danger colour).
class ArgumentRowsView : public QWidget
{
public:
    explicit ArgumentRowsView(const Json& arguments, QWidget* parent = nullptr);
    // Every row's label and value, in order, for tests and tooling.
    QStringList lines() const;

private:
    QStringList _lines;
};

// The e-mail an agent would send in the user's name, in full.
class MailSendPreview : public QWidget
{
public:
    explicit MailSendPreview(const MailSendArguments& mail, QWidget* parent = nullptr);
};

// A proposed document change: headline, author, warnings, the edits.
class DocumentContributionPreviewView : public QWidget
{
public:
    explicit DocumentContributionPreviewView(const DocumentContributionPreview& preview, QWidget* parent = nullptr);
};

// The generic preview by "type"; answered questions show their answers.
class ApprovalPreview : public QWidget
{
public:
    ApprovalPreview(const Json& preview, const QList<WaitAnswer>& answers, QWidget* parent = nullptr);
    bool isEmpty() const { return _empty; }

private:
    bool _empty = true;
};

// The entry view: mail-send, document contribution, else the generic preview.
class StoredApprovalBody : public QWidget
{
    Q_OBJECT

public:
    StoredApprovalBody(const Json& preview, const QList<WaitAnswer>& answers, QWidget* parent = nullptr);
};

// Every visible text under `root`, top to bottom, for tests and tooling.
QStringList approvalCardTexts(const QWidget* root);

} // namespace tolvik
