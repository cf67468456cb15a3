/*
 * Gives shared_area a private, zeroed target, so it is valid before mapping.
 */
#include "engine/shared_area.h"

static SharedArea private_shared_area;
SharedArea* shared_area = &private_shared_area;
