/*
 * Resolves each chip's named default lists into address/value sequences through its register map,
 * writes a sequence over the bus, and edits one by a delta. The STV0910 sequence is assembled from
 * chip-wide segments and one path list written for both paths under P1_ or P2_ names. Sequences
 * are built once and shared by reference.
 */
#include "hwaccess/regmaps/DefaultRegisterSequences.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>

#include "hwaccess/regmaps/DefaultRegisterLists.h"

namespace hw {
namespace {

using defaultlists::NamedWrite;

// A list name absent from the map throws logic_error while the sequences are being built.
std::uint16_t AddressOf(const RegisterMap& map, std::string_view bareName) {
    const RegisterContent* entry = map.FindByBareName(bareName);
    if (!entry) throw std::logic_error("register " + std::string(bareName) + " is not in the register map");
    return entry->Address;
}

void AppendCommon(RegisterSequence& out, const RegisterMap& map, std::span<const NamedWrite> list) {
    for (const NamedWrite& w : list) out.push_back({AddressOf(map, w.Name), w.Value});
}

RegisterSequence Resolve(DemodChip chip, std::span<const NamedWrite> list) {
    RegisterSequence out;
    out.reserve(list.size());
    AppendCommon(out, RegisterMapOf(chip), list);
    return out;
}

// Path registers of the STV0910 are written once per path; the list holds the path-1 values.
std::uint8_t PathValue(int path, const NamedWrite& w) {
    // Path 1 takes the list value; path 2 takes the STV0910Path2Values entry of the same name if
    // there is one.
    if (path == 2) {
        for (const NamedWrite& p2 : defaultlists::STV0910Path2Values)
            if (p2.Name == w.Name) return p2.Value;
    }
    return w.Value;
}

void AppendPath(RegisterSequence& out, const RegisterMap& map, int path, std::span<const NamedWrite> list) {
    // The prefix plus the bare list name selects that path's own register in the STV0910 map.
    const std::string prefix = path == 1 ? "P1_" : "P2_";
    for (const NamedWrite& w : list) out.push_back({AddressOf(map, prefix + std::string(w.Name)), PathValue(path, w)});
}

RegisterSequence BuildSTV0910() {
    namespace dl = defaultlists;
    const RegisterMap& map = RegisterMapOf(DemodChip::STV0910);
    const std::span<const NamedWrite> pathList{dl::STV0910PathList};
    // Path 2 is written in two halves around the chip-wide LDPC registers: up to NBITER_SF10, then
    // from MAXEXTRAITER on.
    const auto split = std::find_if(pathList.begin(), pathList.end(),
                                    [](const NamedWrite& w) { return w.Name == "NBITER_SF10"; });
    if (split == pathList.end()) throw std::logic_error("NBITER_SF10 missing from the STV0910 path list");
    // The +1 puts NBITER_SF10 itself in the first half: with it at index k, entries 0..k go before
    // the LDPC segment and entries from k+1 on go after it.
    const std::size_t firstHalf = static_cast<std::size_t>(split - pathList.begin()) + 1;

    RegisterSequence out;
    // 643 = 10 start + 2 repeater + 58 clock + 261 path 2 + 30 LDPC + 261 path 1 + 12 stream + 8
    // test + 1 end.
    out.reserve(643);
    AppendCommon(out, map, dl::STV0910CommonStart);
    const NamedWrite repeater{"I2CRPT", 0x38};
    AppendPath(out, map, 1, {&repeater, 1});
    AppendPath(out, map, 2, {&repeater, 1});
    AppendCommon(out, map, dl::STV0910CommonClock);
    AppendPath(out, map, 2, pathList.first(firstHalf));
    AppendCommon(out, map, dl::STV0910CommonLdpc);
    AppendPath(out, map, 2, pathList.subspan(firstHalf));
    AppendPath(out, map, 1, pathList);
    AppendCommon(out, map, dl::STV0910CommonStream);
    // Each test register is cleared on path 2, then on path 1.
    for (std::string_view test : {"TSTDMD", "TCTL1", "TCTL4", "TPKDELIN"}) {
        const NamedWrite w{test, 0x00};
        AppendPath(out, map, 2, {&w, 1});
        AppendPath(out, map, 1, {&w, 1});
    }
    AppendCommon(out, map, dl::STV0910CommonEnd);
    return out;
}

}  // namespace

const RegisterSequence& DefaultRegisterSequence(DemodChip chip) {
    // All three statics come before the switch, so the first call builds every sequence; if a
    // build throws, that caller gets the exception and a later call tries again.
    static const RegisterSequence stv0903 = Resolve(DemodChip::STV0903, defaultlists::STV0903List);
    static const RegisterSequence stv0913 = Resolve(DemodChip::STV0913, defaultlists::STV0913List);
    static const RegisterSequence stv0910 = BuildSTV0910();
    switch (chip) {
    case DemodChip::STV0903: return stv0903;
    case DemodChip::STV0913: return stv0913;
    case DemodChip::STV0910: break;
    }
    return stv0910;
}

bool WriteRegisterSequence(ChipBus& bus, std::uint8_t demodAddress, std::span<const RegisterWrite> sequence) {
    bool ok = true;
    for (const RegisterWrite& w : sequence) {
        // Stops after the first failure; an empty sequence returns true.
        if (!ok) break;
        ok = bus.WriteDemodRegister(demodAddress, w.Address, w.Value);
    }
    return ok;
}

bool InitSTV0903Registers(ChipBus& bus, std::uint8_t demodAddress) {
    return WriteRegisterSequence(bus, demodAddress, DefaultRegisterSequence(DemodChip::STV0903));
}

bool InitSTV0913Registers(ChipBus& bus, std::uint8_t demodAddress) {
    return WriteRegisterSequence(bus, demodAddress, DefaultRegisterSequence(DemodChip::STV0913));
}

bool InitSTV0910Registers(ChipBus& bus, std::uint8_t demodAddress) {
    return WriteRegisterSequence(bus, demodAddress, DefaultRegisterSequence(DemodChip::STV0910));
}

std::optional<std::uint16_t> ApplySequenceDelta(RegisterSequence& sequence, const SequenceDelta& delta) {
    auto written = [&](std::uint16_t address) {
        return std::any_of(sequence.begin(), sequence.end(),
                           [address](const RegisterWrite& w) { return w.Address == address; });
    };
    // All addresses are checked before any edit, so a failing delta leaves the sequence untouched.
    for (const RegisterWrite& c : delta.Changes)
        if (!written(c.Address)) return c.Address;
    for (std::uint16_t r : delta.Removals)
        if (!written(r)) return r;

    // Every entry with the address is set; among duplicate changes, the later one wins.
    for (const RegisterWrite& c : delta.Changes)
        for (RegisterWrite& w : sequence)
            if (w.Address == c.Address) w.Value = c.Value;
    // This runs after the changes, so an address that is both changed and removed is dropped.
    std::erase_if(sequence, [&](const RegisterWrite& w) {
        return std::find(delta.Removals.begin(), delta.Removals.end(), w.Address) != delta.Removals.end();
    });
    return std::nullopt;
}

}  // namespace hw
