#include "graphics/shader_source.h"
