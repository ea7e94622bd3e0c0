// The programs' own start, in place of MinGW's start-up code, which is built
// for the Pentium Pro and brings what they never use (the setup engine and the
// uninstaller link with -nostartfiles and start at ProgramStart). It does what
// they need of that code: static constructors, WinMain's arguments as the C
// runtime gives them, and the C runtime's exit with WinMain's answer.
// msvcrt.dll sets up its heap, stdio and threads in its own DllMain, so
// malloc, fopen and _beginthreadex work without more. Left out, as neither
// program needs them: argv and the environment copy, wildcard expansion,
// signal emulation, TLS support (no thread-local data), math-error reports,
// GCC's unwind-table registration. Nor MinGW's pseudo-relocation pass, which
// patches data imported from DLLs: the programs import only functions (the
// setup engine's linker script fails its link otherwise). GNU ld 2.40 crashes
// (signal 11) linking the setup engine's optimised code without that pass, so
// its link still takes it in and the linker script drops its code
// (script/CMakeLists.txt, cmake/setup-engine.ld). Built outside link-time
// optimisation.
#include <windows.h>

#include <cstdlib>

extern "C" {
// What the pass's object asks for; never called, as the pass's code is dropped.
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

// The loader gives the entry a stack aligned to 4 bytes only.
extern "C" __attribute__((noreturn, force_align_arg_pointer)) void ProgramStart() {
  RunProgramConstructors();
  std::exit(WinMain(GetModuleHandleA(nullptr), nullptr, FindProgramArguments(), GetProgramShowCommand()));
}
