// Factories that build simulated chips and stream sources from their scenario sections. A chip
// module registers its factory under a type name once, at static initialisation:
//
//   VORTLE_SIM_REGISTER_CHIP(stv0910, [](const sim::ScenarioSection& s, sim::SimBox& box) {
//       return std::make_unique<Stv0910>(s, box);
//   });
//
// and a scenario section "[chip <id>]" with "type = stv0910" then builds it. The library vortle_sim
// is linked whole, so a registration in any of its .cpp files is always present.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/I2cSlave.h"
#include "sim/Scenario.h"
#include "sim/StreamSource.h"

namespace sim {

class SimBox;

template <class Product>
class FactoryRegistry {
public:
    using Factory = std::function<Product(const ScenarioSection&, SimBox&)>;

    // Adds or replaces the factory of a type (type names are case-insensitive).
    void add(const std::string& type, Factory factory) {
        std::lock_guard<std::mutex> lock(mutex_);
        factories_[lower(type)] = std::move(factory);
    }
    void remove(const std::string& type) {
        std::lock_guard<std::mutex> lock(mutex_);
        factories_.erase(lower(type));
    }
    bool contains(const std::string& type) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return factories_.count(lower(type)) != 0;
    }
    std::vector<std::string> types() const {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> out;
        for (const auto& [name, f] : factories_) out.push_back(name);
        return out;
    }
    // Builds the product of a type; throws ScenarioError when the type is unknown.
    Product create(const std::string& type, const ScenarioSection& section, SimBox& box) const {
        Factory f;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = factories_.find(lower(type));
            if (it == factories_.end())
                throw ScenarioError(section.where() + "unknown type \"" + type + "\"");
            f = it->second;
        }
        return f(section, box);
    }

private:
    static std::string lower(std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return s;
    }
    mutable std::mutex mutex_;
    std::map<std::string, Factory> factories_;
};

// Chips: "[chip <id>]" sections with "type", "bus" (nim = bridge 0, ext = bridge 1, or a bridge
// number) and optional "behind = <id of a chip>" (reachable only while that chip's repeaterOpen()
// is true). Factories read the rest of their section (address, registers, ...).
class ChipRegistry : public FactoryRegistry<std::unique_ptr<I2cSlave>> {
public:
    static ChipRegistry& global();
};

// Stream sources: "[stream]" sections with "type" and "channel" (B or D); the factory reads the
// rest (rate, file, ...).
class StreamSourceRegistry : public FactoryRegistry<std::shared_ptr<StreamSource>> {
public:
    static StreamSourceRegistry& global();
};

// Static registration helpers (see the top of this file).
struct ChipRegistration {
    ChipRegistration(const char* type, ChipRegistry::Factory factory) {
        ChipRegistry::global().add(type, std::move(factory));
    }
};
struct StreamSourceRegistration {
    StreamSourceRegistration(const char* type, StreamSourceRegistry::Factory factory) {
        StreamSourceRegistry::global().add(type, std::move(factory));
    }
};

}  // namespace sim

#define VORTLE_SIM_REGISTER_CHIP(type, ...) \
    static ::sim::ChipRegistration vortleSimChipRegistration_##type(#type, __VA_ARGS__)
#define VORTLE_SIM_REGISTER_STREAM_SOURCE(type, ...) \
    static ::sim::StreamSourceRegistration vortleSimStreamRegistration_##type(#type, __VA_ARGS__)
