#include "models/library/library_templates.h"

#include <QStringList>

namespace tolvik {

namespace {

QString lines(const QStringList& parts)
{
    return parts.join(QLatin1Char('\n'));
}

} // namespace

const QList<LibraryTemplate>& libraryTemplates()
{
    static const QList<LibraryTemplate> templates{
        {QStringLiteral("Meeting Notes"), 0xE1A5, // video
         lines({"# Meeting Notes", "", "**Date:** ", "**Attendees:** ", "", "## Agenda", "", "- ", "", "## Notes", "",
                "", "## Action Items", "", "- [ ] "})},
        {QStringLiteral("PRD"), 0xE0CC, // file-text
         lines({"# Product Requirements Document", "", "## Overview", "", "", "## Goals", "", "", "## User Stories", "",
                "", "## Technical Requirements", "", "", "## Success Metrics", "", ""})},
        {QStringLiteral("Weekly Review"), 0xE087, // clock
         lines({"# Weekly Review", "", "**Week of:** ", "", "## Wins", "", "- ", "", "## Challenges", "", "- ", "",
                "## Next Week", "", "- "})},
        {QStringLiteral("Bug Report"), 0xE077, // alert-circle
         lines({"# Bug Report", "", "**Severity:** ", "**Component:** ", "", "## Steps to Reproduce", "", "1. ", "",
                "## Expected Behavior", "", "", "## Actual Behavior", "", ""})},
        {QStringLiteral("Decision Log"), 0xE06C, // check
         lines({"# Decision Log", "", "**Date:** ", "**Decision:** ", "", "## Context", "", "", "## Options Considered",
                "", "1. ", "2. ", "", "## Outcome", "", ""})},
        {QStringLiteral("Blank"), 0xE0C0, QString()}, // file
    };
    return templates;
}

LibraryTemplateStart libraryTemplateStart(const LibraryTemplate& chosen)
{
    LibraryTemplateStart start;
    if (chosen.name != QLatin1String("Blank"))
        start.title = chosen.name;
    if (!chosen.content.isEmpty())
        start.content = chosen.content;
    return start;
}

} // namespace tolvik
