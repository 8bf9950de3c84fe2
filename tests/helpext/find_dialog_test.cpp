#include "help_test.h"
