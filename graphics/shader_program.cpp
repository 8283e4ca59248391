#include "graphics/shader_program.h"
