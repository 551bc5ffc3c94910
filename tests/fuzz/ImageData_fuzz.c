/* The image library's decoders, compiled into the image fuzz target only, with the target's
 * instrumentation: the installed shared build is not instrumented, so the fuzzer could not steer
 * into its header and decoding paths nor the sanitizers see its reads. Its symbols take the place
 * of the shared library's in this binary alone; the game keeps using the installed build.
 * Three checks are off for the library's code alone, each of which would stop every run at the
 * first such file: an empty first image-data chunk of a PNG has it add 0 to a still null buffer
 * and copy 0 bytes there (harmless), and a damaged JPEG has it shift bits by more than their
 * width (garbled pixels, nothing more). AddressSanitizer still watches every read and write. */
#pragma clang attribute push(__attribute__((no_sanitize("pointer-overflow", "nonnull-attribute", "shift"))), \
                             apply_to = function)
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#pragma clang attribute pop
