// The service analysis of the scanner's window on rings filled from a generated stream: the
// station being received named from its tables (its label "D" + number for a "Digita..." name),
// a stream without SDT reported after the wait with "Station1" and "?", the beacon and unknown
// carrier lines, the give-up when no program is listed, and the ring listing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <cstring>

#include "common/stream/AnalysisRing.h"
#include "scanner/ServiceNaming.h"
#include "scanner/StreamIntake.h"
#include "sim/stream/TsGenerator.h"
#include "tests/scanner/ScannerWindowSupport.h"

namespace {

constexpr std::size_t kPacket = 188, kBlock = 1316;

struct Naming {
    bool appReady = (scannertest::app(), true);
    QWidget window;
    vortle::stream::AnalysisRing ring;
    scanner::ScannerState st;
    scanner::ServiceNaming n{ring, st, &window};
    std::vector<std::pair<int, QStringList>> named;
    QStringList stationLines;
    bool sweepShown = false;

    Naming() {
        auto yes = [] { return true; };
        n.hooks.streamThreadOn = yes;
        n.hooks.streamLocked = yes;
        n.hooks.fecLocked = yes;
        n.hooks.foundSymbolRate = [] { return std::string("1500"); };
        n.hooks.sweepPanelsShown = [this] { return sweepShown; };
        QObject::connect(&n, &scanner::ServiceNaming::stationNamed, [this](int k, const QString& name, const QString& b,
                                                                          const QString& l) {
            named.push_back({k, {name, b, l}});
        });
        QObject::connect(&n, &scanner::ServiceNaming::stationLine, [this](const QString& l) { stationLines << l; });
        n.TabloBtnStationCreate();
        n.SetAutoPid(true);
        ring.SetTargetCount(200);
    }
    // Blocks of the generated stream into the ring; SDT packets become null packets when
    // withoutSdt is set.
    void feed(const sim::TsServiceConfig& cfg, std::size_t blocks, bool withoutSdt = false) {
        sim::TsGenerator g(cfg, 2000000);
        std::uint8_t block[kBlock];
        for (std::size_t b = 0; b < blocks; ++b) {
            for (std::size_t p = 0; p < 7; ++p) {
                std::uint8_t* pk = block + p * kPacket;
                g.packet(b * 7 + p, pk);
                const int pid = ((pk[1] & 0x1F) << 8) | pk[2];
                if (withoutSdt && pid == 0x11) {
                    std::memset(pk, 0xFF, kPacket);
                    pk[0] = 0x47;
                    pk[1] = 0x1F;
                    pk[2] = 0xFF;
                    pk[3] = 0x10;
                }
            }
            ring.OfferBlock(block);
        }
    }
    std::vector<std::string> memo() const {
        std::vector<std::string> out;
        for (const QString& l : n.Memo1->Lines().Strings()) out.push_back(l.toStdString());
        return out;
    }
    int ticksUntilDone(int most) {
        for (int t = 1; t <= most; ++t) {
            n.AnalyseDVBTimer();
            if (!n.AutoPid()) return t;
        }
        return -1;
    }
};

}  // namespace

TEST(ScannerServiceNaming, NamesTheStationBeingReceived) {
    struct Case {
        const char* service;
        int station;
        const char* name8;
        const char* label;
    };
    const Case cases[] = {
        {"VORTLE DEMO", 3, "VORTLE D", "VORTLE"},
        {"Digital TV", 3, "Digital ", "D3"},
        {"F4XYZ", 8, "F4XYZ", "F4XYZ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.service);
        Naming t;
        t.st.CurrentStation = static_cast<std::uint8_t>(c.station);
        sim::TsServiceConfig cfg;
        cfg.serviceName = c.service;
        t.feed(cfg, 120);
        t.n.AnalyseDVBTimer();
        ASSERT_TRUE(t.n.ReportDone());
        ASSERT_EQ(t.named.size(), 1u);
        EXPECT_EQ(t.named[0].first, c.station);
        EXPECT_EQ(t.named[0].second[0].toStdString(), c.name8);
        EXPECT_EQ(t.named[0].second[1].toStdString(), std::string("\r") + c.name8 + "\rSR1500");
        EXPECT_EQ(t.named[0].second[2].toStdString(), c.label);
        EXPECT_EQ(t.n.ProgramTable()[0].videoCodec, "H264");
        EXPECT_EQ(t.n.ProviderTxt->text().toStdString(), "MiniVortle sim");
        EXPECT_TRUE(t.n.programButtons[0]->isEnabled());
        EXPECT_FALSE(t.n.programButtons[1]->isEnabled());
        // The report ends the analysis: Auto PID off, the ring no longer fed.
        EXPECT_FALSE(t.n.AutoPid());
        EXPECT_FALSE(t.ring.Capture());
        EXPECT_TRUE(t.stationLines.isEmpty());
    }
}

TEST(ScannerServiceNaming, WithoutSdtTheReportWaitsAndUsesPlaceholders) {
    Naming t;
    t.st.CurrentStation = 2;
    t.feed(sim::TsServiceConfig{}, 60, true);
    // The ring is below its capacity and the SDT never comes: the report waits out 21 ticks.
    EXPECT_EQ(t.ticksUntilDone(30), 22);
    const auto lines = t.memo();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "waiting for PAT or PMT ...."), 21);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Program1: Station1"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Provider : ?"), lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "Type of Service : ?"), lines.end());
    ASSERT_EQ(t.named.size(), 1u);
    EXPECT_EQ(t.named[0].second[2].toStdString(), "Statio");
}

TEST(ScannerServiceNaming, CarrierWithoutTableStation) {
    struct Case {
        bool beaconPending;
        bool sweepShown;
        const char* line;  // "" : none
    };
    const Case cases[] = {
        {true, false, "QO-100 Beacon detected"},
        {false, false, "unknown station detected = 9"},
        {true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Naming t;
        t.st.CurrentStation = 9;
        t.st.BeaconPending = c.beaconPending;
        t.sweepShown = c.sweepShown;
        t.feed(sim::TsServiceConfig{}, 120);
        t.n.AnalyseDVBTimer();
        ASSERT_TRUE(t.n.ReportDone());
        // Record 9 is named too, without button or label texts.
        ASSERT_EQ(t.named.size(), 1u);
        EXPECT_EQ(t.named[0].first, 9);
        const QString name8 = QString::fromStdString(sim::TsServiceConfig{}.serviceName).left(8);
        EXPECT_EQ(t.named[0].second, (QStringList{name8, "", ""}));
        if (*c.line) EXPECT_EQ(t.stationLines, QStringList{c.line});
        else EXPECT_TRUE(t.stationLines.isEmpty());
    }
}

TEST(ScannerServiceNaming, GivesUpWithoutProgramsAndEmptiesTheRingWithoutStream) {
    Naming t;
    t.st.CurrentStation = 1;
    EXPECT_EQ(t.ticksUntilDone(30), 22);
    EXPECT_EQ(t.memo().back(), "We don't have found all programs");
    EXPECT_FALSE(t.n.TmrAnalyseDVB->isActive());
    EXPECT_TRUE(t.named.empty());

    // Without a locked stream a tick only empties the ring.
    Naming idle;
    idle.n.hooks.streamLocked = [] { return false; };
    idle.feed(sim::TsServiceConfig{}, 10);
    ASSERT_EQ(idle.ring.Count(), 10);
    idle.n.AnalyseDVBTimer();
    EXPECT_EQ(idle.ring.Count(), 0);
    EXPECT_TRUE(idle.n.AutoPid());
    EXPECT_TRUE(idle.memo().empty());
}

// A re-tuning while blocks of the old carrier are in the ring: the next tick starts from empty
// tables and ring, so the station is named after the new carrier's service.
TEST(ScannerServiceNaming, ResetRequestStartsFromEmptyTables) {
    Naming t;
    t.st.CurrentStation = 4;
    sim::TsServiceConfig oldCarrier;
    oldCarrier.serviceName = "OLD ONE";
    t.feed(oldCarrier, 3);
    t.n.RequestReset();
    t.n.AnalyseDVBTimer();
    EXPECT_EQ(t.ring.Count(), 0);
    sim::TsServiceConfig newCarrier;
    newCarrier.serviceName = "NEW ONE";
    t.feed(newCarrier, 120);
    t.n.AnalyseDVBTimer();
    ASSERT_EQ(t.named.size(), 1u);
    EXPECT_EQ(t.named[0].second[0].toStdString(), "NEW ONE");
}

// The ring listing: a PAT packet gets its marker before its bytes and no table marker; byte 5 of
// 0x02 or 0x42 marks a PMT or an SDT.
TEST(ScannerServiceNaming, RingListingMarksTablePackets) {
    vortle::stream::AnalysisRing ring;
    ring.SetCapture(true);
    std::uint8_t block[kBlock];
    std::memset(block, 0xFF, sizeof block);
    for (std::size_t p = 0; p < 7; ++p) {
        std::uint8_t* pk = block + p * kPacket;
        pk[0] = 0x47;
        pk[1] = 0x1F;
        pk[2] = 0xFF;
    }
    block[1] = 0x40;  // packet 0: PID 0, byte 5 = 0x00
    block[2] = 0x00;
    block[5] = 0x00;
    block[kPacket + 5] = 0x02;
    block[2 * kPacket + 5] = 0x42;
    ASSERT_NE(ring.OfferBlock(block), vortle::stream::AnalysisRing::Offer::NotTaken);
    const auto lines = scanner::RingListing(ring);
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], ">>>>>>>>>>>>>>>>PAT<<<<<<<<<<<<<<<<<<<");
    EXPECT_EQ(lines[1].substr(0, 24), "$47 $40 $00 $ff $ff $00 ");
    EXPECT_EQ(lines[1].size(), 188u * 4);
    EXPECT_EQ(lines[2], "****************PMT");
    EXPECT_EQ(lines[4], "****************SDT");
}
