/*
 * Picks the device layer from VORTLE_SIM: unset or empty gives the libftdi1 back-end; anything
 * else is read as a scenario setting, and a SimBox built from it runs on the given clock.
 */
#include "sim/FtdiBackend.h"

#include <cstdio>
#include <cstdlib>

#include "sim/SimFtdiLibrary.h"

namespace sim {

std::unique_ptr<platform::FtdiLibrary> openFtdiBackend() { return openFtdiBackend(platform::systemClock()); }

std::unique_ptr<platform::FtdiLibrary> openFtdiBackend(platform::Clock& clock) {
    const char* setting = std::getenv("VORTLE_SIM");
    std::unique_ptr<platform::FtdiLibrary> lib;
    if (!setting || !*setting) {
        lib = platform::createLibFtdiLibrary();
    } else {
        auto box = std::make_shared<SimBox>(Scenario::fromSetting(setting), clock);
        // Problems the box found while building are printed rather than thrown, so a scenario
        // naming parts with no built-in simulation still runs without them.
        for (const std::string& type : box->missingTypes())
            std::fprintf(stderr, "simulated box (%s): no simulated part of type \"%s\" is built in; it is left out\n",
                         box->scenario().origin().c_str(), type.c_str());
        for (const std::string& notice : box->notices())
            std::fprintf(stderr, "simulated box (%s): %s\n", box->scenario().origin().c_str(), notice.c_str());
        // The library takes shared ownership of the box.
        lib = std::make_unique<SimFtdiLibrary>(std::move(box));
    }
    // The log says which back-end the program runs on.
    std::fprintf(stderr, "%s\n", lib->Describe().c_str());
    return lib;
}

}  // namespace sim
