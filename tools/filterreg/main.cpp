// filterreg: the receiver's stream source lives in the program itself and needs no registration;
// what an installation needs is GStreamer finding every element that the receiver's media graph
// is built from. The tool refreshes GStreamer's registry, then looks each element up. It writes
// nothing when all are found and exits with 0; each missing element is named on stderr with its
// Debian package, and the exit code is then 1 (2 when GStreamer cannot start). It takes no
// argument: given any, it says its use in one line on stderr and exits with 2, doing nothing else.
#include <gst/gst.h>

#include <cstdio>

#include "tools/checker/GraphElements.h"

int main(int argc, char**) {
    if (argc > 1) {
        std::fprintf(stderr,
                     "usage: filterreg (no arguments): checks that GStreamer finds every element of the "
                     "receiver's media graph; exit 0 all found, 1 one missing (named), 2 GStreamer cannot start\n");
        return 2;
    }
    if (!checker::GstStart()) {
        std::fprintf(stderr, "filterreg: GStreamer cannot start\n");
        return 2;
    }
    gst_update_registry();
    const auto missing = checker::MissingElements(checker::GstElementExists);
    for (const auto& need : missing) std::fprintf(stderr, "filterreg: %s\n", checker::MissingElementText(need).c_str());
    return missing.empty() ? 0 : 1;
}
