/*
 * Each registry is a function-local static, built on first use by any registration.
 */
#include "sim/ChipRegistry.h"

namespace sim {

ChipRegistry& ChipRegistry::global() {
    static ChipRegistry registry;
    return registry;
}

StreamSourceRegistry& StreamSourceRegistry::global() {
    static StreamSourceRegistry registry;
    return registry;
}

}  // namespace sim
