#include "engine/setup_state.h"

#include <new>

SetupState setup;

void SetupStateReset() {
  // The instance handle belongs to the process, not to one run of the setup.
  HINSTANCE instance = setup.hInstance;
  // The record cannot be assigned (its atomic), but it can be made anew in
  // place: the start values come from its declaration, the rest is zeroed.
  new (&setup) SetupState();
  setup.hInstance = instance;
}
