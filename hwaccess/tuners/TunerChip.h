// The chips behind the demodulator's I2C repeater, one class per chip: the four tuners (STV6110,
// STV6111, STV6120, STB6100) behind TunerChip, and the variable-gain amplifier. Addresses are the
// chips' 8-bit write addresses; frequencies in kHz, bandwidths in MHz, gains in dB.
//
// Everything a window shows or sets on "the tuner" goes through TunerChip, so that no window asks
// which chip is fitted: the synthesiser frequency and its read-back, the baseband filter and gain
// with the scales of their slider bars, the register block for display, and the few lines a
// program logs about the chip.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hwaccess/nim/NimProfile.h"

namespace hw {

// The chip's name as the logs and file names write it ("STV6110"); empty for none.
std::string_view TunerName(TunerKind kind);

// Frequency readers leave this in their output until a value is computed.
inline constexpr std::uint32_t kNoTunerFrequency = 99999;

// A chip that answers behind the repeater.
class RepeaterChip {
public:
    virtual ~RepeaterChip() = default;
    // First of registers 0-3 read other than 0xFF, read the way this chip is reached; 0xFF when
    // none is.
    virtual std::uint8_t Detect(std::uint8_t address) = 0;
};

// What a synthesiser's registers say about its frequency.
struct FrequencyReading {
    std::uint32_t kHz = kNoTunerFrequency;
    // Chips that report their synthesiser's lock (the STV6120): whether it is locked.
    std::optional<bool> locked;
};

// How a program reads a frequency back. The receiver: divider and fraction both zero is a failed
// read, and each chip is read through the read its board uses for read-backs. The scanner: zero is
// a reading (frequency 0), and the single STV6111 is read the way it is detected.
struct ReadBackRules {
    bool zeroIsReading = false;
    bool readAsDetected = false;
};
inline constexpr ReadBackRules kReceiverReadBack{};
inline constexpr ReadBackRules kScannerReadBack{true, true};

// A baseband gain read back.
struct BaseBandGain {
    int db = 0;
    // Chips with a push-pull output option (the STB6100): whether it is on.
    std::optional<bool> pushPull;
};

// Where the scanner's sweep puts the synthesiser relative to the frequency it asks for, which
// decides the frequency its read-out calls "asked".
enum class SweepPlacement : std::uint8_t {
    AtAskedFrequency,  // the read-back, corrected for the calibration
    BelowByPreOffset,  // ... less the scan path's tuner pre-offset
    AtBandStart,       // ... plus half the sweep width
};

// Lines the programs log about a chip; empty where a chip has none.
struct TunerLines {
    std::string_view bandWidthWriteFailed{};  // "Pb writting STV6110 bandwidth"
    std::string_view bandWidthReadFailed{};   // "Pb get STV6110 bandwidth"
    std::string_view frequencyReadFailed{};   // a failed frequency read-out
    std::string_view dumpFailed{};            // a failed register dump
    std::string_view dumpFileFailed{};        // a failed dump into the register file (" ratée" follows)
    // The scanner's debug lines after a tuning request: the start of the line of a failed write
    // (the frequency follows), and the line of one that succeeded.
    std::string_view frequencyWriteFailed{};
    std::string_view frequencyWritten{};
    // The receiver's own wording of a failed bandwidth write where it differs from the scanner's.
    std::string_view receiverBandWidthWriteFailed{};
    // The receiver's register display: what follows the first tuner's registers, before those of
    // the board's other tuners (" et " on the STV6111); empty: the first tuner's alone.
    std::string_view registerTextJoin{};

    std::string_view BandWidthWriteFailed(Program program) const {
        return program == Program::Receiver && !receiverBandWidthWriteFailed.empty() ? receiverBandWidthWriteFailed
                                                                                      : bandWidthWriteFailed;
    }
};

// The scales of a chip's slider bars, known from its kind alone (the settings convert stored
// gains before any chip is reached): bandwidth = 2 x bar + floor, gain = 2 x bar + floor.
struct TunerScales {
    bool hasBaseBandGain = false;
    int baseBandGainFloorDb = 0;
    int bandWidthFloorMHz = 10;

    int GainOfBar(int position) const { return 2 * position + baseBandGainFloorDb; }
    int BarOfGain(int db) const { return db / 2 - baseBandGainFloorDb / 2; }
    int BandWidthOfBar(int position) const { return 2 * position + bandWidthFloorMHz; }
    int BarOfBandWidth(int mhz) const { return mhz / 2 - bandWidthFloorMHz / 2; }
};
TunerScales ScalesOf(TunerKind kind);

class TunerChip : public RepeaterChip {
public:
    virtual TunerKind Kind() const = 0;
    // The chip's name as the logs write it ("STV6110").
    std::string_view Name() const { return TunerName(Kind()); }
    virtual const TunerLines& Lines() const = 0;

    // Synthesisers behind one address: 2 on the STV6120 (the second uses the register numbers of
    // the first plus 10 and serves the scan path), 1 on the others. `synth` is 0-based.
    virtual int SynthCount() const { return 1; }

    // Start values.
    virtual bool Init(std::uint8_t tuner) = 0;

    // ---- synthesiser ----
    // Programmed with its calibration; actualKHz receives the frequency it gives.
    virtual bool WriteSynthFrequency(std::uint8_t tuner, int synth, std::uint32_t freqKHz, std::uint32_t& actualKHz) = 0;
    // The frequency the registers give. Returns the reading, nothing when a transfer failed (or,
    // under the receiver's rules, when the registers hold no divider).
    virtual std::optional<FrequencyReading> ReadSynthFrequency(std::uint8_t tuner, int synth,
                                                               const ReadBackRules& rules = kReceiverReadBack) = 0;
    virtual SweepPlacement Placement() const { return SweepPlacement::AtAskedFrequency; }
    // The receiver's frequency display reads the tuner on the chosen F plug (A at 0xC0, B at
    // 0xC6) rather than tuner A, on every board that carries the chip.
    virtual bool FrequencyShownByPlug() const { return false; }

    // ---- baseband filter: bandwidth = 2 x bar position + BandWidthFloorMHz ----
    virtual bool WriteSynthBandWidth(std::uint8_t tuner, int synth, std::uint8_t mhz, std::uint8_t& setMHz) = 0;
    virtual bool ReadSynthBandWidth(std::uint8_t tuner, int synth, std::uint8_t& mhz) = 0;
    TunerScales Scales() const { return ScalesOf(Kind()); }
    int BandWidthFloorMHz() const { return Scales().bandWidthFloorMHz; }
    int BandWidthOfBar(int position) const { return Scales().BandWidthOfBar(position); }
    int BarOfBandWidth(int mhz) const { return Scales().BarOfBandWidth(mhz); }

    // ---- baseband gain: gain = 2 x bar position + BaseBandGainFloorDb ----
    bool HasBaseBandGain() const { return Scales().hasBaseBandGain; }
    int BaseBandGainFloorDb() const { return Scales().baseBandGainFloorDb; }
    int GainOfBar(int position) const { return Scales().GainOfBar(position); }
    int BarOfGain(int db) const { return Scales().BarOfGain(db); }
    // False on chips without one.
    virtual bool ReadBaseBandGain(std::uint8_t tuner, int synth, BaseBandGain& gain) = 0;
    virtual bool WriteBaseBandGain(std::uint8_t tuner, int synth, int db, int& setDb) = 0;

    // ---- register block for display ----
    virtual int DumpSize() const = 0;
    // All DumpSize() registers; stops at the first failed read with false.
    virtual bool DumpRegisters(std::uint8_t tuner, std::vector<std::uint8_t>& regs) = 0;
    // The register display marks each value with "$" (the STB6100's).
    virtual bool DumpWithDollar() const { return false; }

    // The first synthesiser, as most callers want it.
    bool WriteFrequency(std::uint8_t tuner, std::uint32_t freqKHz, std::uint32_t& actualKHz) {
        return WriteSynthFrequency(tuner, 0, freqKHz, actualKHz);
    }
    bool WriteBandWidth(std::uint8_t tuner, std::uint8_t mhz, std::uint8_t& setMHz) {
        return WriteSynthBandWidth(tuner, 0, mhz, setMHz);
    }
    bool ReadBandWidth(std::uint8_t tuner, std::uint8_t& mhz) { return ReadSynthBandWidth(tuner, 0, mhz); }
    // The first synthesiser's frequency under the receiver's rules; freqKHz holds 99999 when a
    // transfer failed.
    bool ReadFrequency(std::uint8_t tuner, std::uint32_t& freqKHz) {
        const std::optional<FrequencyReading> r = ReadSynthFrequency(tuner, 0);
        freqKHz = r ? r->kHz : kNoTunerFrequency;
        return r.has_value();
    }
};

}  // namespace hw
