// Station messages without the window: cutting into pieces, the global layout's values and their
// checks, the memory record, the pending state between reception and application, signatures.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "common/stations/SequenceFile.h"
#include "common/stations/StationMessage.h"

using namespace vortle::stations;

namespace {

std::string Hmac(const std::string& key, const std::string& text) {
    return QMessageAuthenticationCode::hash(QByteArray::fromStdString(text), QByteArray::fromStdString(key),
                                            QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

std::string Signed(const std::string& body, const std::string& key, std::uint64_t seq) {
    const std::string withSeq = body + ",seq=" + std::to_string(seq);
    return withSeq + ",hmac=" + Hmac(key, withSeq);
}

const char* kExample =
    "[GlobalMsg],Freq=10491500,offset=9750000,Doppler=no,SR=1500,widescan=no,lowSR=yes,DVBmode=DVB-S2,Fplug=A,"
    "Volt=0,F22kHz=Off";

}  // namespace

TEST(StationPieces, CuttingTable) {
    const struct {
        const char* text;
        std::vector<std::string> pieces;
    } cases[] = {
        {"[SoloMsg],a=1,b", {"[SoloMsg]", "a=1", "b"}},
        {",[GlobalMsg],,Freq=1,", {"[GlobalMsg]", "Freq=1"}},
        {"", {}},
        {",,,", {}},
        {"x=1=2", {"x=1=2"}},
    };
    for (const auto& c : cases) EXPECT_EQ(CutPieces(c.text), c.pieces) << c.text;

    std::string many = "[GlobalMsg]";
    for (int i = 1; i <= 50; ++i) many += "," + std::to_string(i);
    const auto pieces = CutPieces(many);
    ASSERT_EQ(pieces.size(), kMaxPieces);
    EXPECT_EQ(pieces.back(), "36");

    EXPECT_EQ(PieceValue("x=1=2"), "1=2");
    EXPECT_EQ(PieceValue("plain"), "plain");
    EXPECT_EQ(ValueAt({"[GlobalMsg]", "Freq=7"}, 5), "");
}

TEST(StationPieces, GlobalLayoutWithAndWithoutNamesAndItsRangeChecks) {
    const GlobalSetup named = ReadGlobalSetup(CutPieces(kExample));
    const GlobalSetup bare =
        ReadGlobalSetup(CutPieces("[GlobalMsg],10491500,,9750000,no,1500,no,yes,DVB-S2,A,0,Off"));
    for (const GlobalSetup* g : {&named, &bare}) {
        EXPECT_EQ(g->Freq, 10491500u);
        EXPECT_EQ(g->offset, 9750000u);
        EXPECT_FALSE(g->Doppler);
        EXPECT_EQ(g->SR, 1500u);
        EXPECT_TRUE(g->lowSR);
        EXPECT_FALSE(g->widescan);
        EXPECT_EQ(g->DVBmode, "DVB-S2");
        EXPECT_EQ(g->F22kHz, "Off");
    }
    // Numbers the operator could not type in the field are left out, like unreadable ones.
    const GlobalSetup bad = ReadGlobalSetup(CutPieces("[GlobalMsg],-5,100000000,1,100000,yes"));
    EXPECT_FALSE(bad.Freq);
    EXPECT_FALSE(bad.offset);
    EXPECT_TRUE(bad.Doppler);  // "1" is on
    EXPECT_FALSE(bad.SR);
    EXPECT_FALSE(ReadGlobalSetup(CutPieces("[GlobalMsg],$FF")).Freq);

    // The tone: a word it knows, else "Off" only when the LNB supply is off.
    EXPECT_EQ(ToneItem("TS", 2), 2);
    EXPECT_EQ(ToneItem("x", 0), 0);
    EXPECT_EQ(ToneItem("x", 1), std::nullopt);
    EXPECT_EQ(FormatItem("Auto"), 3);
    EXPECT_EQ(DvbModeItem("dvb-s"), std::nullopt);
}

TEST(StationMemory, MeasuredSymbolRateAndKeptFields) {
    SoloSetup slot;
    SetupSnapshot s;
    s.frequencyText = "10491500";
    s.symbolRateText = "01499";
    s.wideScan = true;
    s.timingLocked = true;
    s.requestedSymbolRate = 1499600;
    s.symbolRateDeviation = 250;
    s.dvbModeItem = 0;
    s.fecText = "   ??????   ";
    s.fplugItem = 1;
    s.lnbItem = 2;
    s.toneItem = 1;
    s.formatItem = 3;
    MemoriseSetup(slot, s);
    EXPECT_EQ(slot.SR, "01500");
    EXPECT_EQ(slot.widescan, "no");
    EXPECT_EQ(slot.DVBmode, "DVB-S");
    EXPECT_EQ(slot.FEC, "All");
    // A code rate read and one whose read failed ("????").
    for (const auto& [shown, stored] : {std::pair{"3/4", "3/4"}, std::pair{"????", "All"}}) {
        SoloSetup other;
        s.fecText = shown;
        MemoriseSetup(other, s);
        EXPECT_EQ(other.FEC, stored) << shown;
    }
    EXPECT_EQ(slot.Fplug, "B");
    EXPECT_EQ(slot.Volt, "18");
    EXPECT_EQ(slot.F22kHz, "On");
    EXPECT_EQ(slot.VideoFormat, "auto");

    // DVB-S2 keeps the earlier FEC; unselected groups keep their text; no lock: wide search on.
    s.dvbModeItem = 1;
    s.timingLocked = false;
    s.fplugItem = -1;
    MemoriseSetup(slot, s);
    EXPECT_EQ(slot.FEC, "All");
    EXPECT_EQ(slot.DVBmode, "DVB-S2");
    EXPECT_EQ(slot.Fplug, "B");
    EXPECT_EQ(slot.SR, "01499");
    EXPECT_EQ(slot.widescan, "yes");

    // "Auto": the demodulator's text when it names a standard.
    s.dvbModeItem = 2;
    s.demodStateText = "DVB-S2";
    MemoriseSetup(slot, s);
    EXPECT_EQ(slot.DVBmode, "DVB-S2");
    s.demodStateText = "searching";
    MemoriseSetup(slot, s);
    EXPECT_EQ(slot.DVBmode, "Auto");
}

TEST(StationMessageState, SoloOutsideManualLeavesTheStoredPiecesAndPending) {
    StationMessages m;
    m.Accept(m.Receive(kExample, false));
    ASSERT_TRUE(m.Pending());
    const auto stored = m.Pieces();

    const Reception solo = m.Receive("[SoloMsg],Freq=1", false);
    EXPECT_EQ(solo.kind, Reception::Kind::Dropped);
    EXPECT_TRUE(solo.lines.empty());
    m.Accept(solo);
    EXPECT_EQ(m.Pieces(), stored);
    EXPECT_EQ(m.LastText(), "[SoloMsg],Freq=1");

    // The pending global set-up is applied with its own pieces.
    const auto plan = m.TakePending();
    ASSERT_TRUE(plan && plan->global);
    EXPECT_EQ(plan->global->Freq, 10491500u);
    EXPECT_FALSE(m.TakePending());  // applied once
}

TEST(StationMessageState, ListingAndWhatSurvivesTheModeSwitch) {
    StationMessages m;
    // A solo message in "Manual": 20 lines, empty ones included; applying it only reports.
    const Reception solo = m.Receive("[SoloMsg],a,b", true);
    ASSERT_EQ(solo.kind, Reception::Kind::Solo);
    ASSERT_EQ(solo.lines.size(), 20u);
    EXPECT_EQ(solo.lines[2], "b");
    EXPECT_EQ(solo.lines[19], "");
    m.Accept(solo);
    auto plan = m.TakePending();
    ASSERT_TRUE(plan);
    EXPECT_TRUE(plan->notGlobal);
    EXPECT_FALSE(plan->global);

    // A global message: the FEC mode goes to "Auto" first; that switch empties the listed pieces
    // but the message accepted after it is still applied, also when a solo one follows.
    const Reception global = m.Receive(kExample, true);
    EXPECT_TRUE(global.selectAutoFecMode);
    EXPECT_EQ(global.lines.size(), 11u);
    m.ClearListed();
    m.Accept(global);
    m.ClearListed();
    m.Accept(m.Receive("[SoloMsg],Freq=1", true));
    plan = m.TakePending();
    ASSERT_TRUE(plan && plan->global);
    EXPECT_FALSE(plan->notGlobal);
    EXPECT_EQ(plan->global->SR, 1500u);

    // Another tag is accepted without lines; the full initialisation drops what waits.
    const Reception other = m.Receive("hello", false);
    EXPECT_EQ(other.kind, Reception::Kind::Other);
    EXPECT_TRUE(other.lines.empty());
    m.Accept(other);
    m.DropPending();
    EXPECT_FALSE(m.TakePending());
}

// With a key, a datagram that is not signed correctly or whose sequence is not new is refused
// before anything of it is looked at: it changes nothing, not the pending message, not the
// sequence, not the last text. The sequence moves on when a message is applied.
TEST(StationMessageState, WithAKeyRefusedDatagramsChangeNothing) {
    const std::string key = "secret";
    std::string tampered = Signed(kExample, key, 7);
    tampered.replace(tampered.find("1500,"), 4, "2500");
    const struct {
        const char* name;
        std::vector<std::string> before;  // accepted first (the last one is pending)
        std::string datagram;
    } cases[] = {
        {"unsigned", {}, kExample},
        {"wrong key", {}, Signed(kExample, "other", 6)},
        {"tampered", {}, tampered},
        {"unsigned after a signed one", {Signed(kExample, key, 15)}, kExample},
        {"older than the one waiting", {Signed(kExample, key, 16)}, Signed("[GlobalMsg],Freq=1", key, 15)},
        {"solo with no signature", {Signed(kExample, key, 15)}, "[SoloMsg],a,b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StationMessages m(Hmac);
        m.SetKey(key);
        for (const std::string& t : c.before) m.Accept(m.Receive(t, true));
        const bool pending = m.Pending();
        const auto pieces = m.Pieces();
        const std::string last = m.LastText();
        const Reception r = m.Receive(c.datagram, true);
        EXPECT_EQ(r.kind, Reception::Kind::Refused);
        EXPECT_TRUE(r.lines.empty());
        EXPECT_FALSE(r.selectAutoFecMode);
        m.Accept(r);
        EXPECT_EQ(m.Refused(), 1u);
        EXPECT_EQ(m.Pending(), pending);
        EXPECT_EQ(m.Pieces(), pieces);
        EXPECT_EQ(m.LastText(), last);
        EXPECT_EQ(m.LastSequence(), 0u);
        // What waited is applied as it came.
        const auto plan = m.TakePending();
        EXPECT_EQ(plan.has_value(), pending);
        if (pending) {
            ASSERT_TRUE(plan->global);
            EXPECT_EQ(plan->global->Freq, 10491500u);
        }
    }
}

TEST(StationMessageState, WithAKeyTheSequenceMovesOnWhenAMessageIsApplied) {
    const std::string key = "secret";
    StationMessages m(Hmac);
    m.SetKey(key);
    auto receive = [&m](const std::string& text) {
        const Reception r = m.Receive(text, false);
        m.Accept(r);
        return r.kind;
    };
    // Sent again while it waits: taken again (the same message); applied once.
    EXPECT_EQ(receive(Signed(kExample, key, 15)), Reception::Kind::Global);
    EXPECT_EQ(receive(Signed(kExample, key, 15)), Reception::Kind::Global);
    EXPECT_EQ(m.LastSequence(), 0u);
    ASSERT_TRUE(m.TakePending()->global);
    EXPECT_EQ(m.LastSequence(), 15u);
    // Once applied, a replay is refused; a newer one is taken.
    EXPECT_EQ(receive(Signed(kExample, key, 15)), Reception::Kind::Refused);
    EXPECT_EQ(receive(Signed(kExample, key, 16)), Reception::Kind::Global);
    // Dropped by the full initialisation before it was applied: it may come again.
    m.DropPending();
    EXPECT_EQ(receive(Signed(kExample, key, 16)), Reception::Kind::Global);
    EXPECT_TRUE(m.TakePending()->global);
    EXPECT_EQ(m.LastSequence(), 16u);

    // Without a key the trailing pieces change nothing.
    StationMessages plain;
    plain.Accept(plain.Receive(Signed(kExample, key, 1), false));
    EXPECT_TRUE(plain.TakePending()->global.has_value());
}

// The last number applied, kept in a file between runs: read back for its own key only (a new
// key starts afresh), never the key itself in the file; a file that cannot be used is said and
// keeps nothing from a later number.
TEST(StationMessageState, TheLastNumberIsKeptForItsKeyBetweenRuns) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("vortle-sequence-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    const std::filesystem::path path = dir / "state" / "station-message-sequence";
    StationMessages first(Hmac), other(Hmac);
    first.SetKey("secret");
    other.SetKey("another secret");
    ASSERT_EQ(first.KeyFingerprint().size(), 16u);
    EXPECT_NE(first.KeyFingerprint(), other.KeyFingerprint());
    EXPECT_EQ(StationMessages(Hmac).KeyFingerprint(), "");

    SequenceFile file(path);
    EXPECT_EQ(file.Load(first.KeyFingerprint()), 0u);  // nothing kept yet: no error
    EXPECT_EQ(file.Error(), "");
    ASSERT_TRUE(file.Save(first.KeyFingerprint(), 18446744073709551615u)) << file.Error();
    EXPECT_EQ(SequenceFile(path).Load(first.KeyFingerprint()), 18446744073709551615u);
    EXPECT_EQ(SequenceFile(path).Load(other.KeyFingerprint()), 0u);
    std::ifstream in(path);
    const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept.find("secret"), std::string::npos) << kept;

    // A number restored never goes back.
    first.RestoreLastSequence(20);
    first.RestoreLastSequence(5);
    EXPECT_EQ(first.LastSequence(), 20u);
    EXPECT_EQ(first.Receive(Signed(kExample, "secret", 20), false).kind, Reception::Kind::Refused);
    EXPECT_EQ(first.Receive(Signed(kExample, "secret", 21), false).kind, Reception::Kind::Global);

    const struct {
        const char* name;
        std::string content;
    } unreadable[] = {
        {"no number", first.KeyFingerprint() + "\n"},
        {"not a number", first.KeyFingerprint() + " 12x\n"},
        {"beyond 64 bits", first.KeyFingerprint() + " 18446744073709551616\n"},
        {"no fingerprint", " 12\n"},
        {"binary", std::string("\x00\x01\x02 7", 5)},
        {"too long", first.KeyFingerprint() + " " + std::string(300, '1')},
    };
    for (const auto& c : unreadable) {
        SCOPED_TRACE(c.name);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.content;
        SequenceFile f(path);
        EXPECT_EQ(f.Load(first.KeyFingerprint()), 0u);
        EXPECT_NE(f.Error(), "");
    }
    // A folder where the file should be: nothing can be kept, and why is said.
    std::filesystem::remove(path);
    std::filesystem::create_directories(path / "inside");
    SequenceFile blocked(path);
    EXPECT_FALSE(blocked.Save(first.KeyFingerprint(), 3));
    EXPECT_NE(blocked.Error(), "");
    EXPECT_EQ(blocked.Load(first.KeyFingerprint()), 0u);
    EXPECT_NE(blocked.Error(), "");
    std::filesystem::remove_all(dir);
}

// A short message reads the same signed or unsigned: the trailer of a signature ("seq=<n>" and
// "hmac=<hex>") takes no set-up position, whether the receiver checks it (a shared key) or not.
// Were it read, "seq=40" after a frequency would be the LNB offset, "seq=18" after the RF input
// the LNB supply (18 V) and the MAC its tone, "seq=41" after Doppler the symbol rate.
TEST(StationMessageState, signed_message_reads_like_unsigned) {
    const std::string key = "secret";
    const struct {
        const char* body;
        std::uint64_t seq;
        bool manual;  // the FEC mode group on "Manual"
    } cases[] = {
        {"[GlobalMsg],Freq=10491500", 40, false},
        {"[GlobalMsg],Freq=10491500,offset=9750000,Doppler=no", 41, false},
        {"[GlobalMsg],Freq=10491500,offset=9750000,Doppler=no,SR=1500,widescan=no,lowSR=yes,DVBmode=DVB-S2,Fplug=A",
         18, false},
        {"[GlobalMsg],10491500,,9750000,no,1500,no,yes,DVB-S2,A,13", 7, false},
        {"[GlobalMsg],Freq=10491500,", 9, false},
        {"[GlobalMsg]", 1, false},
        {"[SoloMsg],a,b", 3, true},
        {"hello", 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        StationMessages unsignedRx;
        const Reception plain = unsignedRx.Receive(c.body, c.manual);
        unsignedRx.Accept(plain);
        const auto plainPlan = unsignedRx.TakePending();
        ASSERT_TRUE(plainPlan);

        const std::string signedText = Signed(c.body, key, c.seq);
        StationMessages checking(Hmac);
        checking.SetKey(key);
        StationMessages notChecking;
        for (StationMessages* rx : {&checking, &notChecking}) {
            SCOPED_TRACE(rx->HasKey() ? "with the key" : "without a key");
            const Reception r = rx->Receive(signedText, c.manual);
            EXPECT_EQ(r.kind, plain.kind);
            EXPECT_EQ(r.lines, plain.lines);
            EXPECT_EQ(r.message.pieces, plain.message.pieces);
            rx->Accept(r);
            EXPECT_EQ(rx->Pieces(), unsignedRx.Pieces());
            const auto plan = rx->TakePending();
            ASSERT_TRUE(plan);
            EXPECT_EQ(plan->notGlobal, plainPlan->notGlobal);
            EXPECT_EQ(plan->global, plainPlan->global);
        }
        EXPECT_EQ(checking.LastSequence(), c.seq);
    }

    // Only a trailer of that form is left out; text that merely looks like one is message.
    EXPECT_EQ(MessageText("[GlobalMsg],Freq=1,seq=4,hmac=" + std::string(64, 'a')), "[GlobalMsg],Freq=1");
    EXPECT_EQ(MessageText("[GlobalMsg],Freq=1,seq=4,hmac=" + std::string(63, 'a')),
              "[GlobalMsg],Freq=1,seq=4,hmac=" + std::string(63, 'a'));
    EXPECT_EQ(MessageText("[GlobalMsg],Freq=1,seq=x,hmac=" + std::string(64, 'a')),
              "[GlobalMsg],Freq=1,seq=x,hmac=" + std::string(64, 'a'));
    EXPECT_EQ(MessageText("[GlobalMsg],seq=4,Volt=18,hmac=" + std::string(64, 'b')),
              "[GlobalMsg],seq=4,Volt=18,hmac=" + std::string(64, 'b'));
    EXPECT_EQ(MessageText("[GlobalMsg],Freq=1,seq=4"), "[GlobalMsg],Freq=1,seq=4");
}
