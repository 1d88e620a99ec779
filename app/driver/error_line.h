// Error messages as one line each: runzelk::one_line, beside the errors.
#pragma once

#include "runzelk/errors.h"
