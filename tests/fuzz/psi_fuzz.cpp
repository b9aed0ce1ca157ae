// libFuzzer target of the service-table engine: the input as transport packets through the
// dispatch (whole passes, as the analysis timer makes them) and the listing, and as one section
// through each table's parse.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/psi/PatTable.h"
#include "common/psi/PmtTable.h"
#include "common/psi/SdtTable.h"
#include "common/psi/ServiceAnalysis.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Packets: every 188 bytes with its sync byte, in whole blocks of seven (the tail stuffed).
    constexpr std::size_t kPacket = 188, kBlock = 7 * kPacket;
    std::vector<std::uint8_t> blocks((size + kBlock - 1) / kBlock * kBlock, 0xFF);
    if (size > 0) std::memcpy(blocks.data(), data, size);
    for (std::size_t at = 0; at < blocks.size(); at += kPacket) blocks[at] = 0x47;
    // One engine for every input, reset as the receiver resets it between analyses.
    static vortle::psi::ServiceAnalysis a;
    a.ResetDvbTables();
    const std::size_t count = blocks.size() / kBlock;
    // A first pass over half the blocks, then two over all of them (the ring growing between ticks).
    a.AnalyseTS(blocks.data(), count / 2);
    a.AnalyseTS(blocks.data(), count);
    a.AnalyseTS(blocks.data(), count);
    (void)a.ListingDue(true, 0);
    (void)a.ListPrograms(false);
    (void)a.ListPrograms(true);
    (void)a.TakeNotes();
    for (std::size_t at = 0; at < blocks.size(); at += kPacket) a.DispatchAnalysisPacket(blocks.data() + at);

    // The raw input as one section of each table.
    vortle::psi::PatTable pat;
    (void)pat.Parse(data, size);
    vortle::psi::PmtTable pmt;
    pmt.Parse(data, size);
    vortle::psi::SdtTable sdt;
    (void)sdt.Parse(data, size);
    (void)vortle::psi::RetypePrivateStream(data, size);
    return 0;
}
