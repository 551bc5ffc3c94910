/* The font library's TrueType/CFF reader, compiled into the glyph-cache fuzz target only, with the
 * target's instrumentation: the installed shared build is not instrumented, so the sanitizers
 * would not see its reads outside a font, and its assertions become aborts the fuzzer reports.
 * Its symbols take the place of the shared library's in this binary alone; the game keeps using
 * the installed build. */
#include <stdlib.h>

#define STBTT_assert(x) ((x) ? (void)0 : abort())
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>
