#include "sim/FtdiBackend.h"

#include <cstdio>
#include <cstdlib>

#include "sim/SimFtdiLibrary.h"

namespace sim {

std::unique_ptr<platform::FtdiLibrary> openFtdiBackend() { return openFtdiBackend(platform::systemClock()); }

std::unique_ptr<platform::FtdiLibrary> openFtdiBackend(platform::Clock& clock) {
    const char* setting = std::getenv("VORTLE_SIM");
    if (!setting || !*setting) return platform::createLibFtdiLibrary();
    auto box = std::make_shared<SimBox>(Scenario::fromSetting(setting), clock);
    for (const std::string& type : box->missingTypes())
        std::fprintf(stderr, "simulated box (%s): no simulated part of type \"%s\" is built in; it is left out\n",
                     box->scenario().origin().c_str(), type.c_str());
    for (const std::string& notice : box->notices())
        std::fprintf(stderr, "simulated box (%s): %s\n", box->scenario().origin().c_str(), notice.c_str());
    return std::make_unique<SimFtdiLibrary>(std::move(box));
}

}  // namespace sim
