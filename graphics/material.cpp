#include "graphics/material.h"
