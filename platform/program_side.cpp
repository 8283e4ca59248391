// The program side's state, one for the process. A file of its own: compiled in one file with the
// calls that use it, it made the page's code 2 KB larger at -Oz.
#include "platform/program_side.h"

system_rules::ProgramSide& system_rules::Side() {
    static ProgramSide side;
    return side;
}
