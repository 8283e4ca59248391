// Resource ids shared by the resource script and the code.
#pragma once

#define IDI_KELVO_LARGE 107
#define IDI_KELVO_SMALL 108
