// The setup program's own start, in place of MinGW's start-up code (the
// program links with -nostartfiles and starts at ProgramStart). It does what
// the program needs of that code: static constructors, WinMain's arguments as
// the C runtime gives them, and the C runtime's exit with WinMain's answer.
// msvcrt.dll sets up its heap, stdio and threads in its own DllMain, so
// malloc, fopen and _beginthreadex work without more. Left out, as the program
// needs none of them: the pseudo-relocation pass (the program imports only
// functions: the linker script fails the link otherwise, so the pass would
// find nothing to patch), argv and the environment copy, wildcard expansion,
// signal emulation, TLS support (no thread-local data), math-error reports,
// GCC's unwind-table registration. Linked into the setup engine only, and
// outside link-time optimisation: GNU ld 2.40 crashes (signal 11) linking the
// optimised program unless MinGW's pseudo-relocation pass is one of its
// symbols, which this ordinary object makes it.
#include <windows.h>

#include <cstdlib>

extern "C" {
// MinGW's pass that patches data imported from DLLs, and the section lookups
// its object asks for, which the pass would only need with something to patch.
void _pei386_runtime_relocator();
int __mingw_GetSectionCount() { return 0; }
PIMAGE_SECTION_HEADER __mingw_GetSectionForAddress(void*) { return nullptr; }
PBYTE _GetPEImageBase() { return nullptr; }

// Built by the linker script: -1, the constructors, 0.
typedef void (*ProgramConstructor)();
extern ProgramConstructor __CTOR_LIST__[];
}

// GCC's order: the last constructor in the list runs first.
static void RunProgramConstructors() {
  int count = 0;
  while (__CTOR_LIST__[count + 1] != nullptr) ++count;
  for (int i = count; i > 0; --i) __CTOR_LIST__[i]();
}

// The command line after the program's name and the blanks that follow it,
// as the C runtime hands it to WinMain: a quoted name ends at its closing quote.
static char* FindProgramArguments() {
  char* at = GetCommandLineA();
  if (*at == '"') {
    ++at;
    while (*at != '\0' && *at != '"') ++at;
    if (*at == '"') ++at;
  } else {
    while (static_cast<unsigned char>(*at) > ' ') ++at;
  }
  while (*at != '\0' && static_cast<unsigned char>(*at) <= ' ') ++at;
  return at;
}

static int GetProgramShowCommand() {
  STARTUPINFOA startup;
  startup.cb = sizeof startup;
  GetStartupInfoA(&startup);
  return (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? startup.wShowWindow : SW_SHOWDEFAULT;
}

// Never called: its reference has the link take in the pass, which keeps ld
// from crashing, and then drop the pass with it as code that nothing calls.
extern "C" __attribute__((used)) void ResolveRuntimeRelocator() { _pei386_runtime_relocator(); }

// The loader gives the entry a stack aligned to 4 bytes only.
extern "C" __attribute__((noreturn, force_align_arg_pointer)) void ProgramStart() {
  RunProgramConstructors();
  std::exit(WinMain(GetModuleHandleA(nullptr), nullptr, FindProgramArguments(), GetProgramShowCommand()));
}
