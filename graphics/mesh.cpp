#include "graphics/mesh.h"
