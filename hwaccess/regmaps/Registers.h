// Demodulator register addresses that the programs use, each named once as in the chips' register
// maps. Per-path registers carry their path-1 address (the STV0903 and STV0913 address, P1_ on
// the STV0910); the caller subtracts the path offset of the receive path. That holds for the
// demodulator block 0xF400..0xF5FF; the repeater (I2CRPT, path 2 at 0xF12B) and the DiSEqC
// registers (DISTX..., P2_ below) have path-2 addresses of their own. Registers named P2_ are
// absolute addresses of the STV0910's second path. Chip-wide registers have one address on
// every chip.
//
// The list below is the only definition: each entry gives the name, the address and the chips
// whose map holds that name, so that a check can hold every address against the maps.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace hw {

// Chips whose register map carries a name (bit set).
enum RegisterChips : std::uint8_t {
    kOn0903 = 1,
    kOn0913 = 2,
    kOn0910 = 4,
    kOnAll = kOn0903 | kOn0913 | kOn0910,
    kOn0913And0910 = kOn0913 | kOn0910,
};

// X(name, address, chips)
#define VORTLE_DEMOD_REGISTERS(X)                 \
    /* chip-wide */                               \
    X(MID, 0xF100, kOnAll)                        \
    X(OUTCFG, 0xF11C, kOnAll)                     \
    X(I2CRPT, 0xF12A, kOnAll)                     \
    X(AGCRF1CFG, 0xF152, kOn0903)                 \
    X(DISTXCTL, 0xF1A0, kOn0903)                  \
    X(F22TX, 0xF1A9, kOn0903)                     \
    X(NCOARSE, 0xF1B3, kOnAll)                    \
    X(NCOARSE1, 0xF1B4, kOn0913And0910)           \
    X(NCOARSE2, 0xF1B5, kOn0913And0910)           \
    X(SYNTCTRL, 0xF1B6, kOnAll)                   \
    X(STOPCLK1, 0xF1C2, kOnAll)                   \
    X(STOPCLK2, 0xF1C3, kOnAll)                   \
    X(TSGENERAL, 0xF630, kOnAll)                  \
    X(GENCFG, 0xFA86, kOnAll)                     \
    X(TSTRES0, 0xFF11, kOnAll)                    \
    /* per path, path-1 address */                \
    X(IQCONST, 0xF400, kOnAll)                    \
    X(NOSCFG, 0xF401, kOnAll)                     \
    X(ISYMB, 0xF402, kOnAll)                      \
    X(QSYMB, 0xF403, kOnAll)                      \
    X(AGC1CFG, 0xF404, kOnAll)                    \
    X(AGC1CN, 0xF406, kOnAll)                     \
    X(AGC1REF, 0xF407, kOnAll)                    \
    X(IDCCOMP, 0xF408, kOnAll)                    \
    X(QDCCOMP, 0xF409, kOnAll)                    \
    X(POWERI, 0xF40A, kOnAll)                     \
    X(POWERQ, 0xF40B, kOnAll)                     \
    X(AGC1AMM, 0xF40C, kOnAll)                    \
    X(AGC1QUAD, 0xF40D, kOnAll)                   \
    X(AGCIQIN1, 0xF40E, kOnAll)                   \
    X(AGCIQIN0, 0xF40F, kOnAll)                   \
    X(DEMOD, 0xF410, kOnAll)                      \
    X(DMDMODCOD, 0xF411, kOnAll)                  \
    X(DSTATUS, 0xF412, kOnAll)                    \
    X(DMDCFGMD, 0xF414, kOnAll)                   \
    X(DMDCFG2, 0xF415, kOnAll)                    \
    X(DMDISTATE, 0xF416, kOnAll)                  \
    X(DMDSTATE, 0xF41B, kOnAll)                   \
    X(DSTATUS3, 0xF41D, kOnAll)                   \
    X(PLHMODCOD, 0xF424, kOnAll)                  \
    X(AGC2O, 0xF42C, kOnAll)                      \
    X(AGC2REF, 0xF42D, kOnAll)                    \
    X(AGC2I1, 0xF436, kOnAll)                     \
    X(CARCFG, 0xF438, kOnAll)                     \
    X(ACLC, 0xF439, kOnAll)                       \
    X(BCLC, 0xF43A, kOnAll)                       \
    X(CARFREQ, 0xF43D, kOnAll)                    \
    X(CARHDR, 0xF43E, kOnAll)                     \
    X(CFRICFG, 0xF441, kOnAll)                    \
    X(CFRUP1, 0xF442, kOnAll)                     \
    X(CFRUP0, 0xF443, kOnAll)                     \
    X(CFRIBASE1, 0xF444, kOn0910)                 \
    X(CFRIBASE0, 0xF445, kOn0910)                 \
    X(CFRLOW1, 0xF446, kOnAll)                    \
    X(CFRLOW0, 0xF447, kOnAll)                    \
    X(CFRINIT1, 0xF448, kOnAll)                   \
    X(CFRINIT0, 0xF449, kOnAll)                   \
    X(CFRINC1, 0xF44A, kOnAll)                    \
    X(CFRINC0, 0xF44B, kOnAll)                    \
    X(CFR2, 0xF44C, kOnAll)                       \
    X(CFR1, 0xF44D, kOnAll)                       \
    X(CFR0, 0xF44E, kOnAll)                       \
    X(LDI, 0xF44F, kOnAll)                        \
    X(TMGCFG, 0xF450, kOnAll)                     \
    X(RTC, 0xF451, kOnAll)                        \
    X(TMGTHRISE, 0xF453, kOnAll)                  \
    X(SFRINIT1, 0xF45E, kOnAll)                   \
    X(SFRUP1, 0xF460, kOnAll)                     \
    X(SFRLOW1, 0xF462, kOnAll)                    \
    X(SFR3, 0xF464, kOnAll)                       \
    X(TMGREG2, 0xF468, kOnAll)                    \
    X(TMGLOCK1, 0xF46B, kOnAll)                   \
    X(TMGOBS, 0xF46D, kOnAll)                     \
    X(EQUALCFG, 0xF46F, kOnAll)                   \
    X(EQUAI1, 0xF470, kOnAll)                     \
    X(EQUAQ1, 0xF471, kOnAll)                     \
    X(NNOSDATAT1, 0xF480, kOnAll)                 \
    X(NNOSPLHT1, 0xF484, kOnAll)                  \
    X(NOSDATAT1, 0xF488, kOnAll)                  \
    X(NOSDATA1, 0xF48A, kOn0903)                  \
    X(NNOSFRAME1, 0xF48A, kOn0913And0910)         \
    X(CAR2CFG, 0xF490, kOnAll)                    \
    X(CAR3CFG, 0xF492, kOn0913And0910)            \
    X(ACLC2S2Q, 0xF497, kOnAll)                   \
    X(ACLC2S28, 0xF498, kOnAll)                   \
    X(ACLC2S216A, 0xF499, kOn0913And0910)         \
    X(ACLC2S232A, 0xF49A, kOn0913And0910)         \
    X(BCLC2S2Q, 0xF49C, kOnAll)                   \
    X(BCLC2S28, 0xF49D, kOnAll)                   \
    X(BCLC2S216A, 0xF49E, kOn0910)                \
    X(BCLC2S232A, 0xF49F, kOn0910)                \
    X(MODCODLST0, 0xF4B0, kOn0903)                \
    X(LOCKTIME3, 0xF522, kOnAll)                  \
    X(FECM, 0xF533, kOnAll)                       \
    X(VTH34, 0xF536, kOnAll)                      \
    X(VITCURPUN, 0xF53A, kOnAll)                  \
    X(VERROR, 0xF53B, kOnAll)                     \
    X(PRVIT, 0xF53C, kOnAll)                      \
    X(VSTATUSVIT, 0xF53E, kOnAll)                 \
    X(PDELSTATUS1, 0xF569, kOnAll)                \
    X(PDELSTATUS2, 0xF56A, kOnAll)                \
    X(TSSTATEM, 0xF570, kOnAll)                   \
    X(TSCFGH, 0xF572, kOnAll)                     \
    X(TSCFGM, 0xF573, kOnAll)                     \
    X(TSCFGL, 0xF574, kOnAll)                     \
    X(TSSYNC, 0xF575, kOn0910)                    \
    X(TSDIVN, 0xF579, kOnAll)                     \
    X(TSCFG4, 0xF57A, kOnAll)                     \
    X(TSSPEED, 0xF580, kOnAll)                    \
    X(TSSTATUS, 0xF581, kOnAll)                   \
    X(TSSTATUS2, 0xF582, kOnAll)                  \
    X(TSBITRATE1, 0xF583, kOnAll)                 \
    X(ERRCTRL1, 0xF598, kOnAll)                   \
    X(ERRCNT12, 0xF599, kOnAll)                   \
    X(ERRCTRL2, 0xF59C, kOnAll)                   \
    X(ERRCNT22, 0xF59D, kOnAll)                   \
    X(FBERCPT4, 0xF5A8, kOnAll)                   \
    X(FBERCPT0, 0xF5AC, kOnAll)                   \
    X(DISTXCFG, 0xF702, kOn0913And0910)           \
    X(DISTXF22, 0xF706, kOn0913And0910)           \
    /* second path of the STV0910, absolute */    \
    X(P2_DEMOD, 0xF210, kOn0910)                  \
    X(P2_CFRIBASE1, 0xF244, kOn0910)              \
    X(P2_CFRIBASE0, 0xF245, kOn0910)              \
    X(P2_TMGCFG3, 0xF25D, kOn0910)                \
    X(P2_SFRINIT1, 0xF25E, kOn0910)               \
    X(P2_SFRUP1, 0xF260, kOn0910)                 \
    X(P2_SFRLOW1, 0xF262, kOn0910)                \
    X(P2_SFR3, 0xF264, kOn0910)                   \
    X(P2_TMGREG2, 0xF268, kOn0910)                \
    X(P2_TSSTATEL, 0xF371, kOn0910)               \
    X(P2_TSDEBUGL, 0xF391, kOn0910)               \
    X(P2_DISTXCFG, 0xF742, kOn0910)               \
    X(P2_DISTXF22, 0xF746, kOn0910)

namespace reg {

#define VORTLE_REGISTER_CONSTANT(name, address, chips) inline constexpr std::uint16_t name = address;
VORTLE_DEMOD_REGISTERS(VORTLE_REGISTER_CONSTANT)
#undef VORTLE_REGISTER_CONSTANT

// Path offset of the STV0910's second path: its registers sit this far below path 1's.
inline constexpr std::uint16_t kPath2Offset = 0x200;

// The register of path 1 moved to the path of the given offset.
constexpr std::uint16_t OnPath(std::uint16_t path1Address, std::uint16_t pathOffset) {
    return static_cast<std::uint16_t>(path1Address - pathOffset);
}

struct NamedRegister {
    std::string_view name;
    std::uint16_t address;
    std::uint8_t chips;  // RegisterChips bits
};

#define VORTLE_REGISTER_ENTRY(name, address, chips) NamedRegister{#name, address, chips},
inline constexpr std::array kNamedRegisters = {VORTLE_DEMOD_REGISTERS(VORTLE_REGISTER_ENTRY)};
#undef VORTLE_REGISTER_ENTRY

}  // namespace reg

}  // namespace hw
