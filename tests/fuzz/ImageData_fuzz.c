/* The image library's decoders, compiled into the image fuzz target only, with the target's
 * instrumentation: the installed shared build is not instrumented, so the fuzzer could not steer
 * into its header and decoding paths nor the sanitizers see its reads. Its symbols take the place
 * of the shared library's in this binary alone; the game keeps using the installed build.
 * An empty first image-data chunk of a PNG has the decoder add 0 to its still null buffer and
 * copy 0 bytes to it, which every compiler does as intended; those two checks would stop every
 * run at the first such file. */
#pragma clang attribute push(__attribute__((no_sanitize("pointer-overflow", "nonnull-attribute"))), apply_to = function)
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#pragma clang attribute pop
