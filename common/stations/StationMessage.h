// Station set-up messages and memories without the window: cutting a message into pieces, the
// values of the global set-up layout with their checks, the item choices of the recall, the
// record kept by a memory, and the message state between reception and application.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/stations/CodecNames.h"

namespace vortle::stations {

inline constexpr std::size_t kMaxPieces = 37;        // the tag and 36 more
inline constexpr std::size_t kListedSoloPieces = 20;  // positions 0..19
inline constexpr std::size_t kListedGlobalPieces = 11;  // the tag and the ten set-up values
inline constexpr const char* kGlobalTag = "[GlobalMsg]";
inline constexpr const char* kSoloTag = "[SoloMsg]";

// Cuts at every "," left to right; empty pieces are dropped; at most kMaxPieces are kept (the rest
// of a longer message is ignored).
std::vector<std::string> CutPieces(std::string_view text);
// The text after the first "=", or the whole piece when it has none.
std::string PieceValue(const std::string& piece);
// The value at a position; a missing piece counts as empty.
std::string ValueAt(const std::vector<std::string>& pieces, std::size_t position);

// One station message (`StationConfigMessage`): the text of one UDP datagram cut into its
// pieces, the tag ("[GlobalMsg]" or "[SoloMsg]") first; only the positions count.
struct StationConfigMessage {
    std::vector<std::string> pieces;

    static StationConfigMessage Parse(std::string_view text) { return {CutPieces(text)}; }
    std::string Tag() const { return pieces.empty() ? std::string() : pieces.front(); }
    // The value at a position; a missing piece counts as empty.
    std::string Value(std::size_t position) const { return ValueAt(pieces, position); }
};

// ---- item choices shared by the message and the memory recall (nullopt: control unchanged) ----
std::optional<int> FplugItem(const std::string& v);     // "A" 0, "B" 1
std::optional<int> VoltItem(const std::string& v);      // "0" 0, "13" 1, "18" 2
// "Off" 0, "On" 1, "TS" 2; any other text: 0 when the LNB supply is on item 0, else unchanged.
std::optional<int> ToneItem(const std::string& v, int lnbItem);
std::optional<int> DvbModeItem(const std::string& v);   // "DVB-S" 0, "DVB-S2" 1, "Auto" 2
std::optional<int> DvbsFecItem(const std::string& v);   // "All", "1/2", "2/3", "3/4", "5/6", "6/7", "7/8"
// (VideoCodecItem and AudioCodecItem: common/stations/CodecNames.h.)
std::optional<int> FormatItem(const std::string& v);      // "4/3", "16/9", "1/1", "auto"/"Auto"

// The largest values the window's fields take (8 digits in kHz, 5 digits in kS/s).
inline constexpr std::uint32_t kMaxFieldKHz = 99999999;
inline constexpr std::uint32_t kMaxFieldSymbolRateKs = 99999;

// Positions 1 to 10 of a global set-up, read. A number that does not read, or lies outside what
// the operator could type in its field, is absent (its field keeps its text).
struct GlobalSetup {
    std::optional<std::uint32_t> Freq;    // kHz
    std::optional<std::uint32_t> offset;  // kHz
    bool Doppler = false;
    std::optional<std::uint32_t> SR;  // kS/s
    bool widescan = false;
    bool lowSR = false;
    std::string DVBmode;
    std::string Fplug;
    std::string Volt;
    std::string F22kHz;
    bool operator==(const GlobalSetup&) const = default;
};
GlobalSetup ReadGlobalSetup(const std::vector<std::string>& pieces);

// ---- memories ----

// One memory slot: every field text, empty at start.
struct SoloSetup {
    std::string NomStation, Provider, Freq, offset, Doppler, SR, widescan, lowSR, DVBmode, FEC, Fplug, Volt, F22kHz,
        PIDvideo, PIDaudio, CodecVideo, CodecAudio, VideoFormat;
};

// What the window shows when a memory is stored (-1: a radio group without a selected item).
struct SetupSnapshot {
    std::string programName, provider, frequencyText, offsetText, symbolRateText;
    bool doppler = false, wideScan = false, timingLocked = false, lowSR = false;
    std::int64_t requestedSymbolRate = 0;  // S/s
    std::int64_t symbolRateDeviation = 0;  // S/s
    int dvbModeItem = -1;
    std::string demodStateText;
    std::string fecText;
    int fplugItem = -1, lnbItem = -1, toneItem = -1, videoCodecItem = -1, audioCodecItem = -1, formatItem = -1;
    std::string pidVideo, pidAudio;
};
// Fills the slot from the snapshot; fields of unselected groups (and FEC outside DVB-S) keep their
// earlier text.
void MemoriseSetup(SoloSetup& slot, const SetupSnapshot& s);

// ---- station messages between reception and application ----

// HMAC-SHA256 of `text` under `key`, as 64 lower-case hexadecimal digits.
using HmacFunction = std::function<std::string(const std::string& key, const std::string& text)>;

// With a shared key a message carries two trailing pieces "seq=<n>" and "hmac=<hex>"; the HMAC
// covers the text before the "," of the hmac piece. Nullopt when the message is not signed
// correctly; else its sequence number.
std::optional<std::uint64_t> VerifySignature(const std::string& text, const std::string& key, const HmacFunction& hmac);
// The message of a datagram: its text without the signature's trailer (",seq=" and decimal digits,
// then ",hmac=" and 64 hexadecimal digits, at its very end); a text without one is its own
// message. The trailer takes no position of the message, signed or not.
std::string_view MessageText(std::string_view text);

struct Reception {
    // Refused: with a shared key, a datagram not signed correctly or with a sequence number that
    // is not new; it changes nothing.
    enum class Kind { Global, Solo, Other, Dropped, Refused } kind = Kind::Dropped;
    StationConfigMessage message;
    std::vector<std::string> lines;  // what goes to the station memo
    bool selectAutoFecMode = false;  // a global message puts the FEC mode on "Auto" first
    std::uint64_t sequence = 0;      // with a key: the message's sequence number
};

struct ApplyPlan {
    bool notGlobal = false;  // no global set-up was waiting (only another kind of message)
    std::optional<GlobalSetup> global;  // the pending global set-up, read from its own pieces
};

// With a shared key, a datagram is looked at only once its signature holds and its sequence
// number is new: above that of the last message applied, and not below that of a message still
// waiting (a replay cannot take the place of a newer message). The sequence moves on when a
// message is applied; a message dropped before it was applied may be sent again. The last number
// applied outlives the run where the program keeps it (SequenceFile), under the key's fingerprint.
class StationMessages {
public:
    explicit StationMessages(HmacFunction hmac = {}) : hmac_(std::move(hmac)) {}

    // The shared key ("" = none). Never shown.
    void SetKey(std::string key) { key_ = std::move(key); }
    bool HasKey() const { return !key_.empty(); }

    // Decides what a datagram's text does; only the last text is kept here (a refused one
    // changes nothing, not even that).
    Reception Receive(const std::string& text, bool fecModeManual);
    // Keeps an accepted message: its pieces become the stored ones and it is pending.
    void Accept(const Reception& r);
    // The FEC mode group's click: the listed pieces go, a pending global set-up stays.
    void ClearListed() { pieces_.clear(); }
    // The full initialisation drops a waiting message.
    void DropPending();

    bool Pending() const { return pending_; }
    const std::string& LastText() const { return lastText_; }
    const std::vector<std::string>& Pieces() const { return pieces_; }
    // The pending message's plan; clears the pending state (the message is applied). Nullopt when
    // nothing waits.
    std::optional<ApplyPlan> TakePending();
    // The sequence number of the last message applied.
    std::uint64_t LastSequence() const { return lastSequence_; }
    // The number kept from an earlier run for the same key: only later numbers are new.
    void RestoreLastSequence(std::uint64_t seq) { lastSequence_ = std::max(lastSequence_, seq); }
    // What the kept number is filed under: 16 hexadecimal digits derived from the key (the key
    // cannot be read back from it); "" without a key.
    std::string KeyFingerprint() const;
    // Datagrams refused since the start.
    std::uint64_t Refused() const { return refused_; }

private:
    bool sequenceIsNew(std::uint64_t seq) const;

    HmacFunction hmac_;
    std::string key_;
    std::string lastText_;
    std::vector<std::string> pieces_;
    bool pending_ = false;
    std::optional<std::vector<std::string>> pendingGlobal_;
    std::uint64_t pendingSequence_ = 0;
    std::uint64_t lastSequence_ = 0;
    std::uint64_t refused_ = 0;
};

}  // namespace vortle::stations
