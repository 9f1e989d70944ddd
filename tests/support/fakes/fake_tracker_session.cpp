#include "support/fakes/fake_tracker_session.h"

#include "moc_fake_tracker_session.cpp"
