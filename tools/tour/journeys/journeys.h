// Journeys: scripted walks through the real app, each run on its own by
// `tolvik-tour --journey <name>` after the demo user has signed in, and each a
// test of its own. A journey returns false when a step failed, having said why.
#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <span>

struct TourContext;

struct TourJourney
{
    const char* name; // the value of --journey and, with "journey_", the test's name
    const char* what; // one line for --list-journeys
    QCoro::Task<bool> (*run)(TourContext& context);
};

std::span<const TourJourney> tourJourneys();
const TourJourney* tourJourneyNamed(const QString& name);
