// The receive path's demodulator settings (path 2 of the STV0910): search algorithm, mode bits,
// carrier loops, AGC, I/Q and DC compensation, the stream error bit and the equaliser. Each
// operation writes its register from the control values and reads it back into them, so the panel
// shows what the chip holds. Registers are path-1 addresses moved by the demodulator's path offset
// unless a fixed path-2 address is named.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/display/SignalQuality.h"
#include "hwaccess/StvDemod.h"
#include "hwaccess/nim/NimProfile.h"
#include "hwaccess/regfields/RegisterField.h"
#include "scanner/ReceiveControls.h"

namespace scanner {

// DMDISTATE codes of the AlgoDeRechercheP2 items 0..10.
std::uint8_t SearchAlgorithmCode(int item);
// BCLC2 value of a mantissa and exponent: (m x 16 + 0x80 + e) modulo 256.
constexpr std::uint8_t Bclc2Value(int m, int e) { return static_cast<std::uint8_t>((m * 16 + 0x80 + e) & 0xFF); }
// EQUALCFG value of an RgEquaCfg item (0 for an item outside 0..4).
std::uint8_t EqualizerValue(int item);
// Derotator offset of a 16-bit derotator word in kHz: word x (Mclk div 1000) div 65536, truncated.
std::int64_t DerotatorKHz(std::int16_t word, std::uint32_t mclk);
// Symbol rate of an SFR word in kS/s: round(Mclk / 65536 x word / 1000).
std::int64_t SfrKs(std::uint32_t word, std::uint32_t mclk);

class ReceiveDemod {
public:
    ReceiveDemod(hw::StvDemod& demod, hw::NimType nimType, ReceiveControls& c, ReceiveState& st, ReceiveView& view)
        : demod_(demod), nim_(nimType), c_(c), st_(st), view_(view) {}

    // Operations of the other receive-path concerns that these handlers call.
    std::function<void()> AfficheDemodModeP2;              // lock status display
    std::function<void()> AfficheCarrierDeviationLimitP2;  // quality display
    std::function<void()> OneSearchClickP2;                // derotator re-search

    // The demodulator master clock in force (Hz): the STV0910's on the dual-path NIMs.
    std::uint32_t Mclk() const;

    // ---- search algorithm and mode bits ----
    // Selects item `item` of AlgoDeRechercheP2 and applies it when the item changes (as the
    // operator's click does).
    void SelectAlgoDeRecherche(int item);
    void ChangeAlgoRechercheP2();
    void ResetColdBtnClickP2();
    void AfficheRegistreAlgoRechercheP2();
    // Box n of DMDCFGMD set from code: applies it when it changes.
    void SetDmdcfgmdBit(int n, bool on);
    void DMDCFGMDbitClickP2();
    void RgSRfixClick(int item);
    // DMDCFGMD read into its label and the eight boxes.
    void readDMDCFGMDbtnClick();

    // ---- carrier loops ----
    void TrackBarCarFreqChangeP2();
    void ChangeDerotatorConfigP2();
    void ChangeACLC_BCLCConfigP2();
    void rgDerot1OnOFFClickP2() { loopSwitch(false); }
    void rgDerot2OnOFFClickP2() { loopSwitch(true); }
    void RgDerotAlgoClickP2();
    void RgAlgoClickP2();
    void getDerotatorSetupP2();
    // The carrier-loop bars that code moves: each bar set to a new position (limited to its
    // range) applies itself through ChangeDerotatorConfigP2, as the operator's move does.
    enum class LoopBar { ACLCe, BCLCe, PllcorrQPSK, PllcorrQPSK2, Pllcorr8PSK, Pllcorr16APSK, Pllcorr32APSK };
    static int LoopBarMaximum(LoopBar bar);
    void MoveLoopBar(LoopBar bar, int position);
    // The exponents the symbol rate chose: TrackBarACLCe, TrackBarBCLCe, then TBarPllcorrQPSK.
    void CarrierLoopExponentsChosen(int aclcE, int bclcE, int pllQPSK);
    // The PLL corrections a MODCOD's lock chose: TBarPllcorrQPSK, then the DVB-S2 bars it names.
    void PllCorrectionPresets(const vortle::display::CarrierLoopPresets& presets);
    // The DVB-S2 loop coefficients the debug panel read: they become the ACLC2 and BCLC2 bars'
    // values, then each ACLC2 exponent moves its PLL-correction bar (which writes back what the
    // chip holds).
    void S2LoopsRead(const S2LoopReadback& read);

    // ---- AGC ----
    void setAGC1REfP2();
    void getAGC1RefP2();
    void setAGC1betaAndPwmP2();
    void getAGC1betaAndPWMP2();
    void RgAGC1SpeedClickP2();
    void getAGC1SpeedP2();
    void setAGC2CoefP2();
    void getAGC2CoefP2();
    void rgAGC2refClickP2();
    void setAGC2RefP2();
    void getAGC2RefP2();

    // ---- compensation, stream error bit, equaliser ----
    // RgDCoffsetComp set from code: applies it when it changes.
    void SelectDCOffsetComp(int item);
    void RgDCoffsetCompClickP2() { compensation(0); }
    void RgIQAmplitudeCompClickP2() { compensation(1); }
    void RgIQQuadratureCompClickP2() { compensation(2); }
    void getIQCompensationStateP2();
    // Their read-out from AGC1CFG as read (none: the read failed).
    void ShowIQCompensationState(std::optional<std::uint8_t> agc1cfg);
    // RgDCoffsetComp moved by a search made elsewhere: the item, the failure's line (empty when it
    // went in) and the read-out from the registers read after the write.
    void ShowDCOffsetCompSet(int item, const std::string& failure, const hw::regfields::RegisterBytes& read);
    void RgTSerrorBitClickP2();
    void SetEqualCfgP2();

    // ---- readers ----
    void afficheDerotatorConfigP2();
    void GetCFRIncP2();
    void GetSFRInitP2() { sfrLabel(0); }
    void GetSFRUpP2() { sfrLabel(1); }
    void GetSFRLowP2() { sfrLabel(2); }
    void GetSFRinfoP2();
    void AfficheDerotCarrierOffsetInitP2();
    // Its display from the derotator's start registers as read (those missing end it there).
    void ShowDerotCarrierOffsetInit(const hw::regfields::RegisterBytes& read);
    void getViterbiConfigP2();

private:
    std::uint16_t at(std::uint16_t path1Address) const {
        return static_cast<std::uint16_t>(path1Address - demod_.PathOffset);
    }
    bool read(std::uint16_t path1Address, std::uint8_t& v) { return demod_.ReadSTVRegister(at(path1Address), v); }
    bool write(std::uint16_t path1Address, std::uint8_t v) { return demod_.WriteSTVRegister(at(path1Address), v); }
    void show(ReceiveLabel l, const std::string& t) { view_.Show(l, t); }
    void loopSwitch(bool second);
    void aclcBclc(void (ReceiveView::*log)(const std::string&));
    void compensation(int which);
    void sfrLabel(int which);

    hw::StvDemod& demod_;
    hw::NimType nim_;
    ReceiveControls& c_;
    ReceiveState& st_;
    ReceiveView& view_;
};

// "$%x" and "$%.2x".
std::string Hex(unsigned v);
std::string Hex2(unsigned v);

}  // namespace scanner
