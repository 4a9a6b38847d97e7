// Until the parameter rollup is in the build, the commands that need it say so.
#include "tools/velmara/rollup.h"
#include "tools/velmara/tool_error.h"

namespace {
[[noreturn]] void NoRollup() { Fail("this build has no parameter rollup yet (needed for gradient files and edit)"); }
}  // namespace

void ApplyGradientFile(VelmaraModule&, Texmap*, const std::string&) { NoRollup(); }
void ExportGradientFile(VelmaraModule&, Texmap*, const std::string&) { NoRollup(); }
void RunEditActions(VelmaraModule&, Texmap*, const std::vector<std::string>&) { NoRollup(); }
void DrawRollup(VelmaraModule&, Texmap*, int&, int&, std::vector<uint8_t>&) { NoRollup(); }
