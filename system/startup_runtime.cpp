// What MinGW's start-up code calls that the setup program does not need, as
// nothing: the C runtime's own versions of these (some 4 KB with their imports)
// stay out of the program. The start-up itself, WinMain's arguments, static
// constructors and exit, stays MinGW's. Linked into the setup engine only, and
// outside link-time optimisation, where the start-up code can find it.
#include <windows.h>

struct _exception;

extern "C" {

// The image's sections, which the runtime's pseudo-relocation pass looks
// through to patch data imported from DLLs: the program imports only
// functions (the linker script fails the link otherwise), so the pass has
// nothing to patch and needs no sections.
int __mingw_GetSectionCount() { return 0; }
PIMAGE_SECTION_HEADER __mingw_GetSectionForAddress(void*) { return nullptr; }
PBYTE _GetPEImageBase() { return nullptr; }

// Installed as the unhandled-exception filter to turn exceptions into C
// signals; the program sets no signal handlers, so the search goes on to
// Windows, as it did with the runtime's filter.
LPTOP_LEVEL_EXCEPTION_FILTER __mingw_oldexcpt_handler;
LONG WINAPI _gnu_exception_handler(EXCEPTION_POINTERS*) { return EXCEPTION_CONTINUE_SEARCH; }

// Thread-local storage: the program has none, so it needs no TLS directory
// and no callback (the start-up calls it only when set).
extern const PIMAGE_TLS_CALLBACK __dyn_tls_init_callback = nullptr;
int __mingw_initltsdrot_force;
int __mingw_initltsdyn_force;
int __mingw_initltssuo_force;

// Reports of math-function errors: the program calls no math functions, and
// the start-up installs the handler only when this is 1.
int _MINGW_INSTALL_DEBUG_MATHERR = 0;
int _matherr(_exception*) { return 0; }
void __mingw_setusermatherr(int (*)(_exception*)) {}
}
