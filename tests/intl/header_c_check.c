/* The interface header used from C: a font description made on the stack, a few character
 * functions and a formatted text through the exports. Returns 0, or the number of the
 * first failed check. */
#include <string.h>

#include "kvintnat.h"

int kvintnat_c_check(void) {
  INT_LOGFONT font;
  char out[32];
  if (sizeof font != 60) return 1;
  /* A kind outside 0 to 13 leaves the system font's description and touches no file. */
  if (INTGetLogFont(14, &font) != 0 || strcmp(font.lfFaceName, "System") != 0) return 2;
  if (IcsStrChars("abc") != 3 || IcsNameLen("ab  ", 4) != 2) return 3;
  if (StrGetVersion() != 257) return 4;
  if (StrFmtStr(out, "%05d|%s", sizeof out, -42, "C") != 7 || strcmp(out, "-0042|C") != 0)
    return 5;
  if (StrGetLenEx(NULL, "%V1", "%d", 12345) != 5) return 6;
  if ((uintptr_t)INT_STRID(0x10012) != 0x12) return 7;
  return 0;
}
