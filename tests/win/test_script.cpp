#include "tests/win/test_script.h"

#include <atomic>

#include "engine/setup_codes.h"

// Called from the UI thread and the install worker alike.
static std::atomic<TestScriptHandler> testScript{nullptr};

void SetTestScript(TestScriptHandler handler) { testScript = handler; }

int SetupScriptProc(int code, int action, intptr_t extra) {
  TestScriptHandler handler = testScript;
  return handler ? handler(code, action, extra) : SR_DEFAULT;
}
