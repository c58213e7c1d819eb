#include "simulation/bodies.h"
