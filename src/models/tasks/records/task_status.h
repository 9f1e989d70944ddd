#pragma once

// TaskStatus and its wire names live with the other task enumerations.
#include "models/tasks/records/new_task.h"
