#pragma once
// The setup script of the test programs: each test installs the handler it needs.
#include <cstdint>

typedef int (*TestScriptHandler)(int code, int action, intptr_t extra);

// Makes SetupScriptProc call handler (null: every call answers SR_DEFAULT).
void SetTestScript(TestScriptHandler handler);
