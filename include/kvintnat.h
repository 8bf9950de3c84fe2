// kvintnat: international support. It tells clients the user's character set and country,
// finds a component's localized resource library, supplies the fonts of fourteen kinds of
// user-interface element from the settings file, and offers double-byte-aware string
// functions (Ics), growable string arrays (StrArray) and a small formatting language whose
// arguments a translation can reorder (Str).
//
// The character set is chosen once, when the library is loaded: keyboard code page 932 gives
// the Japanese set, otherwise the country code decides (THI Thai, KOR Korean, CHT/CHH/CHI
// traditional Chinese, CHS simplified Chinese, anything else the default single-byte set).
// In a single-byte set every Ics function behaves like its plain byte counterpart; in a
// double-byte set a lead byte and the byte after it form one character whose value is
// lead * 256 + trail. A lead byte followed by the terminator counts as a one-byte character,
// so no walk ever steps over a terminator. Case mapping, classification and comparison follow
// the platform's ANSI code page.
//
// 64-bit forms: character values are 16-bit (`uint16_t`); counts, the byte of
// IcsDBCLeadByte, the searched value of IcsStrchr/IcsStrrchr (its low 16 bits are used) and
// the other results are 32-bit (never `long`); text-or-id arguments are pointer-wide, a
// value below 0x10000 being a string id of the caller's module (pass one with INT_STRID(n)).
// In the Str formats, b c d u o x p and "*" read a 32-bit int, f a double and s a pointer
// (an id through INT_STRID in the mapped form).
//
// All state is process-wide and unprotected: one call at a time.
#pragma once
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#include <win/font.h>
#include <win/module.h>
#define KVINTNAT_API extern "C" __attribute__((visibility("default")))
typedef win::HMODULE INT_HMODULE;   // the platform's module handle
typedef win::HFONT INT_HFONT;       // a stock font of the platform
typedef win::LOGFONTA INT_LOGFONT;  // the platform's 60-byte font description
#else
#define KVINTNAT_API extern __attribute__((visibility("default")))
typedef struct ModuleRecord *INT_HMODULE;
typedef void *INT_HFONT;
// The platform's 60-byte font description, field for field.
typedef struct INT_LOGFONT {
  int32_t lfHeight, lfWidth, lfEscapement, lfOrientation, lfWeight;
  uint8_t lfItalic, lfUnderline, lfStrikeOut, lfCharSet;
  uint8_t lfOutPrecision, lfClipPrecision, lfQuality, lfPitchAndFamily;
  char lfFaceName[32];
} INT_LOGFONT;
_Static_assert(sizeof(INT_LOGFONT) == 60, "the font description is 60 bytes");
#endif

// A string id passed where a text-or-id argument is expected.
#define INT_STRID(n) ((const char *)(uintptr_t)(uint16_t)(n))

// ---- Character sets, country, libraries, fonts ---------------------------------------------

#define INT_CHARSET_DEFAULT 0
#define INT_CHARSET_JAPANESE 2
#define INT_CHARSET_THAI 3
#define INT_CHARSET_KOREAN 4
#define INT_CHARSET_CHINESE_TRAD 5
#define INT_CHARSET_CHINESE_SIMP 6

#define INT_FONT_TOOLTIP 0
#define INT_FONT_NCTITLE 1
#define INT_FONT_BROWSER 2
#define INT_FONT_CONTROL 3
#define INT_FONT_GRIDCTL 4
#define INT_FONT_MENUEDT 5
#define INT_FONT_EDITCTL 6
#define INT_FONT_PAGEEDT 7
#define INT_FONT_DIALOGS 8
#define INT_FONT_SELSTATUS 9
#define INT_FONT_TABCTL 10
#define INT_FONT_BTNTEXT 11
#define INT_FONT_TABLE 12
#define INT_FONT_GRAPH 13

#define INT_INI_NAME_LIMIT 259  // characters of a settings file name

// The character set chosen at load: 0, 2, 3, 4, 5 or 6. INTSetCountry does not change it.
KVINTNAT_API int32_t INTGetCharset(void);

// The current country code (up to three letters; static storage). While it is empty it is
// read from the Windows settings, [Intl] sLanguage, default "ENU", at most 3 characters.
KVINTNAT_API char *INTGetCountry(void);

// Makes `code` current when it has 1 to 3 characters (the old code becomes the previous
// one); a null, empty or longer code changes nothing. Returns the previous-code buffer.
KVINTNAT_API char *INTSetCountry(const char *code);

// 1 when the current code is ENU, ENA, ENC, ENG, ENI, ENZ or ENS (any case), else 0.
KVINTNAT_API int32_t INTIsEnglish(void);

// Loads the localized resource library of `base`: "<base>.<country>" (skipped for ENU),
// then "<base>.ENU", then both again in this library's own directory. Resource libraries
// are data files, never code, and are not looked for in the current directory. The caller
// frees the result (FreeLibrary). Null for a null base or when nothing loads.
KVINTNAT_API INT_HMODULE INTGetLibHandle(const char *base);

// Replaces the settings file name used by INTGetLogFont ("KVSTUDIO.INI" at load; a name
// without '/' lives in the Windows directory). Returns the stored name; null, with the old
// name kept, for a null name or one longer than INT_INI_NAME_LIMIT characters.
KVINTNAT_API char *INTSetIniFileName(const char *name);

// Fills `font` with the description of font kind `kind` (INT_FONT_*): the kind's defaults,
// replaced by the settings file's [Fonts] entry "face,charset,italic,underline,strikeout,
// pitchfamily" when there is one; a missing entry is written there. 1 when the entry was
// read or written; 0 for a kind above 13 (the system font's description is left in `font`,
// the file untouched), a failed write, or a null `font`.
KVINTNAT_API int32_t INTGetLogFont(uint32_t kind, INT_LOGFONT *font);

// The stock system font in a double-byte or Thai set, else the ANSI variable-pitch font.
KVINTNAT_API INT_HFONT INTGetSystemFont(void);

// ---- Character functions (Ics) ---------------------------------------------------------------
// Pointers must be at a character start. Functions that take counts do not stop at the
// terminator; counts beyond a string are the caller's responsibility. No function here
// writes a terminator.

KVINTNAT_API int32_t IcsIsDBCS(void);                      // 1 in a double-byte set
KVINTNAT_API uint32_t IcsMaxByteLen(uint32_t chars);       // bytes of n characters at most (saturates)
KVINTNAT_API int32_t IcsDBCLeadByte(uint32_t byte);        // 1 for a lead byte (low 8 bits)
KVINTNAT_API int32_t IcsCharWidth(uint16_t value);         // 2 for a double-byte value, else 1
KVINTNAT_API uint16_t IcsCurrChar(const char *p);          // the value of the character at p
KVINTNAT_API char *IcsNextCharAddr(const char *p);         // the next character start
KVINTNAT_API uint16_t IcsNthChar(const char *p, uint32_t n);   // the value after n characters
KVINTNAT_API char *IcsNthCharAddr(const char *p, uint32_t n);  // the address after n characters
// The start of the last character beginning before `pos`; null when start >= pos or a
// terminator comes first.
KVINTNAT_API char *IcsPrevCharAddr(const char *start, const char *pos);
// Characters from start to pos; -1 when pos is before start or on a trail byte.
KVINTNAT_API int32_t IcsCharIndex(const char *start, const char *pos);
KVINTNAT_API uint32_t IcsStrChars(const char *s);                 // characters before the terminator
KVINTNAT_API uint32_t IcsByteCount(const char *p, uint32_t chars); // bytes of the first n characters
// Whole characters in *bytes bytes; a final lead byte whose trail lies outside is not
// counted and *bytes is lowered by one. 0 for a null count.
KVINTNAT_API uint32_t IcsCharCount(const char *p, uint32_t *bytes);
KVINTNAT_API void IcsCharCopy(char *dst, const char *src, uint32_t chars);
// Copies into a blank-filled fixed-length field; a lead byte whose trail does not fit becomes
// a blank. Never terminates.
KVINTNAT_API void IcsFixedByteCopy(char *dst, uint32_t dstLen, const char *src, uint32_t srcLen);
KVINTNAT_API void IcsFixedCharCopy(char *dst, uint32_t dstLen, const char *src, uint32_t srcChars);
// Characters of an n-character name without the run of blanks that ends it.
KVINTNAT_API uint32_t IcsNameLen(const char *name, uint32_t chars);
// Compares at most n bytes, whole characters in a double-byte set: 0 equal, 1 when s1
// sorts after s2, -1 before (a single-byte set gives strncmp's order as -1, 0 or 1). n = 0
// gives 0.
KVINTNAT_API int32_t IcsCharCmp(const char *s1, const char *s2, uint32_t n);
KVINTNAT_API int32_t IcsCharCmpI(const char *s1, const char *s2, uint32_t n);
// The single-byte equivalent of a character value; 0 for a double-byte value without one.
KVINTNAT_API uint16_t Ics1ByteEquiv(uint16_t value);
KVINTNAT_API int32_t IcsIsDigit(uint16_t value);
// The platform's test of the value's single-byte equivalent; in a double-byte set -1 (which
// is true in a boolean test) when there is no equivalent.
KVINTNAT_API int32_t IcsIsCharAlpha(uint16_t value);
KVINTNAT_API int32_t IcsIsCharAlphaNumeric(uint16_t value);
KVINTNAT_API int32_t IcsIsCharLower(uint16_t value);
KVINTNAT_API int32_t IcsIsCharUpper(uint16_t value);

// ---- String functions and case mapping (Ics) -------------------------------------------------

KVINTNAT_API int32_t IcsStrCmp(const char *s1, const char *s2);   // the platform's comparison
KVINTNAT_API int32_t IcsStrCmpI(const char *s1, const char *s2);  // without regard to case
// Byte-wise token splitting in every set; the position is kept per thread.
KVINTNAT_API char *IcsStrtok(char *s, const char *delimiters);
// The first/last character of value `value` (never the terminator in a double-byte set;
// a single-byte set searches for the low byte, as strchr does).
KVINTNAT_API char *IcsStrchr(const char *s, uint32_t value);
KVINTNAT_API char *IcsStrrchr(const char *s, uint32_t value);
// The first character start where `wanted` follows (an empty wanted string: s itself).
KVINTNAT_API char *IcsStrstr(const char *s, const char *wanted);
KVINTNAT_API uint32_t IcsStrspn(const char *s, const char *set);
KVINTNAT_API uint32_t IcsStrcspn(const char *s, const char *set);
KVINTNAT_API char *IcsStrpbrk(const char *s, const char *set);
// Copies at most n bytes. A single-byte set always terminates (dst holds n + 1 bytes) and
// returns the terminator's address. A double-byte set may not terminate: a copy that fills
// all n bytes without cutting a character writes no terminator and returns dst + n; a cut
// lead byte becomes the terminator.
KVINTNAT_API char *IcsStrnCopy(char *dst, const char *src, uint32_t n);
KVINTNAT_API char *IcsUpper(char *s);  // in place; returns s
KVINTNAT_API char *IcsLower(char *s);
KVINTNAT_API uint32_t IcsUpperBytes(char *s, uint32_t n);  // returns the bytes converted
KVINTNAT_API uint32_t IcsLowerBytes(char *s, uint32_t n);
KVINTNAT_API uint32_t IcsUpperChars(char *s, uint32_t chars);  // the bytes of n characters
KVINTNAT_API uint32_t IcsLowerChars(char *s, uint32_t chars);
// One character; a double-byte value comes back unchanged.
KVINTNAT_API uint16_t IcsUpperChar(uint16_t value);
KVINTNAT_API uint16_t IcsLowerChar(uint16_t value);

// ---- String arrays ---------------------------------------------------------------------------
// Handles are small integers (slot + 1); a destroyed array's handle may later name a new one.
// Strings keep their address until the array is destroyed.

KVINTNAT_API uint32_t StrArrayCreate(void);  // a new empty array, or 0
// Stores a copy of `text`; its 0-based index, or -1 (bad handle, null text, no memory).
KVINTNAT_API int32_t StrArrayPut(uint32_t array, const char *text);
// The stored string at `index`, or null outside 0 to count - 1 or for a bad handle.
KVINTNAT_API char *StrArrayGet(uint32_t array, int32_t index);
KVINTNAT_API void StrArrayDestroy(uint32_t array);
KVINTNAT_API void StrArrayCompact(uint32_t array);  // no effect

// ---- Formatting (Str) ------------------------------------------------------------------------
// Conversions: "%" [-] [0] [width|*] [.precision|*] [l] then b (binary), c (the low byte),
// d, u (as d), o, x, f (fixed point, no leading zero below 1, default 6 and at most 15
// decimals; nan, inf, -inf for non-finite values), p (a 32-bit value as hi:lo in hex), s
// (precision > 0 limits it; null prints "(null)"); any other character is written itself;
// "%%" writes "%". The text is at most 511 characters; every result is the length of the
// whole text (at most 511) while the caller's buffer receives its first size - 1 characters,
// always terminated. A size of 0 or a null buffer writes nothing; sizes above 512 are used
// as 512. Formats by id are loaded with the limit 512 whatever the caller's size.
//
// Reorder form "%z<format>%z<order list>": one number per conversion (b c d f o s x),
// separated by blanks, commas or tabs; conversion numbered 1 takes the first arguments of
// the call, 2 the next, ... An order list that does not number the conversions 1 to k once
// each (k <= 256), or a missing closing %z, gives 0 and an empty output.

#define STR_VERSION 257

KVINTNAT_API uint16_t StrGetVersion(void);  // 257
KVINTNAT_API int32_t StrFmtStr(char *out, const char *format, uint32_t size, ...);
// 0 with "" written when string `id` does not load; 0 with the output untouched when memory
// fails.
KVINTNAT_API int32_t StrGetFmtStr(INT_HMODULE module, uint32_t id, char *out, uint32_t size, ...);
KVINTNAT_API int32_t StrGetLen(INT_HMODULE module, uint32_t id, ...);
// As StrGetFmtStr; `args` is left as it was (read through a copy).
KVINTNAT_API int32_t StrGetFmtStrVaList(INT_HMODULE module, uint32_t id, char *out,
                                        uint32_t size, va_list args);

// Argument mapping: `format` describes the arguments in call order (a conversion is "%" and,
// at any distance, the first of b c d o u x f l p s %); `order` holds one "V<n>" per
// conversion, in turn, naming the argument it shows (1 to c, c being the number of "%" in
// `order`, at most 256). Each position is written with its own flags and width but with the
// conversion character of argument n's own place; a number out of range writes the
// position's text without its "%". An "s" argument below 0x10000 is a string id of
// `module`. Both strings are text or id. 0 on failure: an output buffer then receives "",
// except when one of the two strings did not load (then it is left untouched).
KVINTNAT_API int32_t StrGetFmtStrEx(INT_HMODULE module, const char *order, const char *format,
                                    char *out, uint32_t size, ...);
KVINTNAT_API int32_t StrGetLenEx(INT_HMODULE module, const char *order, const char *format, ...);
