#include "viet/chars.h"

#include "viet/grid.h"
