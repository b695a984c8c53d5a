/*
 * Embeds the PEM bundle at build time and hands it out as one string, copied on the first call and
 * kept until the process ends.
 */
#include "native/net/ca_bundle.hpp"

#ifndef VELMORA_CA_BUNDLE_FILE
#error "VELMORA_CA_BUNDLE_FILE must name the PEM bundle to embed"
#endif

// The bundle's bytes, placed in read-only data by the assembler.
__asm__(
    ".pushsection .rodata\n"
    ".global velmora_ca_bundle_begin\n"
    "velmora_ca_bundle_begin:\n"
    ".incbin \"" VELMORA_CA_BUNDLE_FILE
    "\"\n"
    ".global velmora_ca_bundle_end\n"
    "velmora_ca_bundle_end:\n"
    ".byte 0\n"
    ".popsection\n");

// Declared as arrays so that each name stands for its label's address; the end label precedes the
// zero byte, which stays out of the string.
extern "C" const char velmora_ca_bundle_begin[];
extern "C" const char velmora_ca_bundle_end[];

namespace velmora::http {

const std::string& builtin_root_certificates() {
    static const std::string roots(velmora_ca_bundle_begin, velmora_ca_bundle_end);
    return roots;
}

}  // namespace velmora::http
