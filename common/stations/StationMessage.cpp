/*
 * Turns station message text into pieces and values, and holds the message state between reception
 * and application. Receive checks a datagram's signature and sequence number when a key is set,
 * then classifies the message by its tag. Accept makes a received message pending. TakePending
 * turns the pending message into an ApplyPlan and moves the last applied sequence number on.
 * MemoriseSetup and the item functions map between a memory slot's texts and the window's item
 * numbers.
 */
#include "common/stations/StationMessage.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "common/display/SignalQuality.h"
#include "common/tuning/FrequencyPlan.h"

namespace vortle::stations {

namespace {

// Returns the position of the first word equal to v, counted from 0; for example "13" in {"0",
// "13", "18"} gives 1. Matching is exact and case-sensitive.
std::optional<int> IndexOf(const std::string& v, std::initializer_list<const char*> words) {
    int i = 0;
    for (const char* w : words) {
        if (v == w) return i;
        ++i;
    }
    return std::nullopt;
}

// A text that tuning::ParseKHz cannot read, or a value above max, is absent, so the caller's field
// keeps its text.
std::optional<std::uint32_t> FieldNumber(const std::string& text, std::uint32_t max) {
    const auto v = tuning::ParseKHz(text);
    if (!v || *v > max) return std::nullopt;
    return v;
}

// A precision on %lld pads with leading zeros to at least `digits` digits: 8999 with 5 gives
// "08999", and 27501 stays "27501".
std::string ZeroPadded(std::int64_t v, int digits) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*lld", digits, static_cast<long long>(v));
    return buf;
}

}  // namespace

std::vector<std::string> CutPieces(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // Allowing start == size lets the piece after a final comma be tried; it is empty, so it is
    // dropped. "a,,b," gives "a" and "b", and an empty text gives no pieces.
    while (start <= text.size() && out.size() < kMaxPieces) {
        const std::size_t comma = text.find(',', start);
        const std::size_t end = comma == std::string_view::npos ? text.size() : comma;
        if (end > start) out.emplace_back(text.substr(start, end - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return out;
}

// Only the first "=" splits the piece: "Freq=12345" gives "12345" and "a=b=c" gives "b=c".
std::string PieceValue(const std::string& piece) {
    const std::size_t eq = piece.find('=');
    return eq == std::string::npos ? piece : piece.substr(eq + 1);
}

std::string ValueAt(const std::vector<std::string>& pieces, std::size_t position) {
    return position < pieces.size() ? PieceValue(pieces[position]) : std::string();
}

std::optional<int> FplugItem(const std::string& v) { return IndexOf(v, {"A", "B"}); }
std::optional<int> VoltItem(const std::string& v) { return IndexOf(v, {"0", "13", "18"}); }
std::optional<int> ToneItem(const std::string& v, int lnbItem) {
    if (auto i = IndexOf(v, {"Off", "On", "TS"})) return i;
    // With the LNB supply on item 0, an unknown tone text falls back to item 0 instead of leaving
    // the control unchanged.
    if (lnbItem == 0) return 0;
    return std::nullopt;
}
std::optional<int> DvbModeItem(const std::string& v) { return IndexOf(v, {"DVB-S", "DVB-S2", "Auto"}); }
std::optional<int> DvbsFecItem(const std::string& v) {
    return IndexOf(v, {"All", "1/2", "2/3", "3/4", "5/6", "6/7", "7/8"});
}
std::optional<int> FormatItem(const std::string& v) {
    // "Auto" maps to the same item as "auto"; other spellings must match exactly.
    if (v == "Auto") return 3;
    return IndexOf(v, {"4/3", "16/9", "1/1", "auto"});
}

GlobalSetup ReadGlobalSetup(const std::vector<std::string>& pieces) {
    GlobalSetup g;
    g.Freq = FieldNumber(ValueAt(pieces, 1), kMaxFieldKHz);
    g.offset = FieldNumber(ValueAt(pieces, 2), kMaxFieldKHz);
    const std::string doppler = ValueAt(pieces, 3);
    // Doppler takes "yes" or "1", while widescan and lowSR take only "yes". Positions 7 to 10 are
    // copied without checks.
    g.Doppler = doppler == "yes" || doppler == "1";
    g.SR = FieldNumber(ValueAt(pieces, 4), kMaxFieldSymbolRateKs);
    g.widescan = ValueAt(pieces, 5) == "yes";
    g.lowSR = ValueAt(pieces, 6) == "yes";
    g.DVBmode = ValueAt(pieces, 7);
    g.Fplug = ValueAt(pieces, 8);
    g.Volt = ValueAt(pieces, 9);
    g.F22kHz = ValueAt(pieces, 10);
    return g;
}

void MemoriseSetup(SoloSetup& m, const SetupSnapshot& s) {
    m.NomStation = s.programName;
    m.Provider = s.provider;
    m.Freq = s.frequencyText;
    m.offset = s.offsetText;
    m.Doppler = s.doppler ? "yes" : "no";
    m.SR = s.symbolRateText;
    if (!s.wideScan) {
        m.widescan = "no";
    } else if (s.timingLocked) {
        const double measured = static_cast<double>(s.requestedSymbolRate + s.symbolRateDeviation) / 1000.0;
        m.SR = ZeroPadded(static_cast<std::int64_t>(std::nearbyint(measured)), 5);
        m.widescan = "no";
    } else {
        m.widescan = "yes";
    }
    m.lowSR = s.lowSR ? "yes" : "no";
    switch (s.dvbModeItem) {
    case 0:
        m.DVBmode = "DVB-S";
        break;
    case 1:
        m.DVBmode = "DVB-S2";
        break;
    case 2:
        // On Auto, the demodulator's state is stored when it reads DVB-S or DVB-S2; any other
        // state stores "Auto".
        m.DVBmode = (s.demodStateText == "DVB-S" || s.demodStateText == "DVB-S2") ? s.demodStateText : "Auto";
        break;
    default:
        break;
    }
    // FEC is written only when a selected mode resolves to DVB-S. A code rate text that is not
    // known is saved as "All".
    if (s.dvbModeItem >= 0 && m.DVBmode == "DVB-S") m.FEC = display::CodeRateTextKnown(s.fecText) ? s.fecText : "All";
    static const char* const fplug[] = {"A", "B"};
    static const char* const volt[] = {"0", "13", "18"};
    static const char* const tone[] = {"Off", "On", "TS"};
    static const char* const format[] = {"4/3", "16/9", "1/1", "auto"};
    // An item of -1, or one past the table's end, leaves the field's earlier text.
    auto pick = [](std::string& field, int item, const char* const* words, int n) {
        if (item >= 0 && item < n) field = words[item];
    };
    pick(m.Fplug, s.fplugItem, fplug, 2);
    pick(m.Volt, s.lnbItem, volt, 3);
    pick(m.F22kHz, s.toneItem, tone, 3);
    m.PIDvideo = s.pidVideo;
    m.PIDaudio = s.pidAudio;
    pick(m.CodecVideo, s.videoCodecItem, kVideoCodecNames.data(), static_cast<int>(kVideoCodecNames.size()));
    pick(m.CodecAudio, s.audioCodecItem, kAudioCodecNames.data(), static_cast<int>(kAudioCodecNames.size()));
    pick(m.VideoFormat, s.formatItem, format, 4);
}

// The last piece must start with "hmac=", and the one before it must be "seq=" followed by 1 to 19
// decimal digits. Nineteen digits cannot overflow a uint64. The signed text includes the seq
// piece, so the sequence number is covered by the MAC.
std::optional<std::uint64_t> VerifySignature(const std::string& text, const std::string& key, const HmacFunction& hmac) {
    if (key.empty() || !hmac) return std::nullopt;
    const std::size_t lastComma = text.rfind(',');
    if (lastComma == std::string::npos) return std::nullopt;
    const std::string macPiece = text.substr(lastComma + 1);
    if (macPiece.rfind("hmac=", 0) != 0) return std::nullopt;
    const std::string signedText = text.substr(0, lastComma);
    const std::size_t seqComma = signedText.rfind(',');
    if (seqComma == std::string::npos) return std::nullopt;
    const std::string seqPiece = signedText.substr(seqComma + 1);
    if (seqPiece.rfind("seq=", 0) != 0 || seqPiece.size() == 4 || seqPiece.size() > 4 + 19) return std::nullopt;
    std::uint64_t seq = 0;
    for (std::size_t i = 4; i < seqPiece.size(); ++i) {
        if (seqPiece[i] < '0' || seqPiece[i] > '9') return std::nullopt;
        seq = seq * 10 + static_cast<std::uint64_t>(seqPiece[i] - '0');
    }
    std::string given = macPiece.substr(5);
    // Upper-case hex digits are lowered so that they compare equal to the expected lower-case
    // digest.
    for (char& c : given)
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    const std::string expected = hmac(key, signedText);
    if (given.size() != expected.size() || expected.empty()) return std::nullopt;
    // Compared in constant time.
    unsigned char diff = 0;
    for (std::size_t i = 0; i < given.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ expected[i]);
    if (diff != 0) return std::nullopt;
    return seq;
}

std::string_view MessageText(std::string_view text) {
    constexpr std::size_t kMacDigits = 64;
    constexpr std::string_view kMac = ",hmac=";
    constexpr std::string_view kSeq = ",seq=";
    auto all = [](std::string_view s, auto test) {
        return !s.empty() && std::all_of(s.begin(), s.end(), [&](char c) { return test(static_cast<unsigned char>(c)); });
    };
    // The trailer is stripped only when the text ends in ",hmac=" and exactly 64 hex digits, with
    // a ",seq=" before it. For example, "[GlobalMsg],a,seq=7,hmac=" followed by 64 hex digits
    // gives "[GlobalMsg],a". With no digits after ",seq=", the text is returned whole.
    if (text.size() < kMac.size() + kMacDigits) return text;
    const std::size_t mac = text.size() - kMacDigits - kMac.size();
    if (text.substr(mac, kMac.size()) != kMac || !all(text.substr(mac + kMac.size()), ::isxdigit)) return text;
    const std::size_t seq = text.rfind(kSeq, mac);
    if (seq == std::string_view::npos) return text;
    const std::string_view digits = text.substr(seq + kSeq.size(), mac - seq - kSeq.size());
    if (digits.size() > 19 || !all(digits, ::isdigit)) return text;
    return text.substr(0, seq);
}

std::string StationMessages::KeyFingerprint() const {
    if (!HasKey() || !hmac_) return {};
    // The fingerprint is the first 16 digits of the HMAC of a fixed text under the key.
    return hmac_(key_, "station message sequence").substr(0, 16);
}

bool StationMessages::sequenceIsNew(std::uint64_t seq) const {
    // With last 5 and pending 8, numbers 6 and 7 are refused and 8 and above are new. The equal
    // number passes, so a pending message can be received again.
    return seq > lastSequence_ && (!pending_ || seq >= pendingSequence_);
}

Reception StationMessages::Receive(const std::string& text, bool fecModeManual) {
    Reception r;
    if (HasKey()) {
        // Checked before anything of the datagram is looked at.
        const auto seq = VerifySignature(text, key_, hmac_);
        // A refused datagram only raises the count; lastText_ and the pending state stay as they
        // were.
        if (!seq || !sequenceIsNew(*seq)) {
            ++refused_;
            r.kind = Reception::Kind::Refused;
            return r;
        }
        r.sequence = *seq;
    }
    lastText_ = text;
    // Only the message is read: the trailer of a signature (checked above when there is a key)
    // would otherwise take set-up positions.
    r.message = StationConfigMessage::Parse(MessageText(text));
    const std::string tag = r.message.Tag();
    const std::vector<std::string>& pieces = r.message.pieces;
    // Missing positions are listed as empty lines, so the memo always gets the full count of
    // lines.
    auto list = [&r, &pieces](std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) r.lines.push_back(i < pieces.size() ? pieces[i] : std::string());
    };
    if (tag == kSoloTag) {
        // When the FEC mode is not manual, a solo message is dropped: its kind stays Dropped, but
        // its text has already been kept as the last text.
        if (!fecModeManual) return r;  // dropped
        r.kind = Reception::Kind::Solo;
        list(kListedSoloPieces);
    } else if (tag == kGlobalTag) {
        r.kind = Reception::Kind::Global;
        r.selectAutoFecMode = true;
        list(kListedGlobalPieces);
    } else {
        r.kind = Reception::Kind::Other;
    }
    return r;
}

void StationMessages::Accept(const Reception& r) {
    // A message of kind Other replaces the stored pieces but leaves an earlier pending global
    // set-up in place. Its sequence number replaces the pending one.
    if (r.kind == Reception::Kind::Dropped || r.kind == Reception::Kind::Refused) return;
    pieces_ = r.message.pieces;
    pending_ = true;
    pendingSequence_ = r.sequence;
    if (r.kind == Reception::Kind::Global) pendingGlobal_ = r.message.pieces;
}

void StationMessages::DropPending() {
    pending_ = false;
    pendingGlobal_.reset();
    pendingSequence_ = 0;
}

std::optional<ApplyPlan> StationMessages::TakePending() {
    if (!pending_) return std::nullopt;
    ApplyPlan plan;
    plan.notGlobal = !pendingGlobal_;
    if (pendingGlobal_) plan.global = ReadGlobalSetup(*pendingGlobal_);
    // The sequence moves on only here, at application, and never backwards. Without a key, pending
    // numbers are 0 and lastSequence_ does not change.
    if (HasKey() && pendingSequence_ > lastSequence_) lastSequence_ = pendingSequence_;
    DropPending();
    return plan;
}

}  // namespace vortle::stations
