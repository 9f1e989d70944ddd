#pragma once

// TaskStatus and its wire names live with the other task enumerations.
#include "models/tasks/new_task.h"
