/* The interface header must stay usable from C: this file only has to compile. */
#include <kveh.h>

int kveh_header_c_check(void) {
  EH_ERRORINFO info = {0};
  info.severity = EH_SEV_FATAL;
  return sizeof info == 3 * sizeof(void *) + 16 && EH_FREE_ALL != 0 ? 0 : 1;
}
