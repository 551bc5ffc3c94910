/* The image library's decoders, compiled into the image fuzz target only, with the target's
 * instrumentation: the installed shared build is not instrumented, so the fuzzer could not steer
 * into its header and decoding paths nor the sanitizers see its reads. Its symbols take the place
 * of the shared library's in this binary alone; the game keeps using the installed build. */
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
