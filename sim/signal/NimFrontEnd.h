// What the simulated NIM's board gives its demodulator, as the board is built: the crystal that
// clocks it, whether it sees the spectrum inverted behind its tuner, and how its tuner-AGC input
// word (AGCIQIN) answers the power at the RF input.
//
// The tuner's gain control holds the demodulator's input steady, so the AGC word falls as the
// carrier rises, along a curve set by the tuner, any amplifier in front of it and the
// demodulator's input stage. Each front end below keeps its measured curve; the simulator writes
// the word of that curve and never asks how a program reads it back.
#pragma once

#include <cstdint>
#include <span>

namespace sim {

enum class DemodFamily { STV0903, STV0913, STV0910 };

// The boards the simulated demodulators sit on, by what stands in front of the demodulator.
enum class NimFrontEnd {
    STV0903WithSTV6110,      // the Sharp/Samsung NIM
    STV0913WithSTV6111,      // the Serit SP2246
    STV0903WithSTB6100,      // the Eardatek NIM, 27 MHz crystal
    STV0910WithSTV6120,      // the Serit FTS-4335
    STV0910WithAmplifiers,   // the FTS-4334L: the STV6120 behind two variable-gain amplifiers
    STV0910WithTwoSTV6111,   // the FTS-4339: one STV6111 per F plug
};

// The crystal of the demodulator on that board (Hz).
std::uint32_t CrystalOf(NimFrontEnd frontEnd);

// Whether the chip sees a carrier's spectrum inverted behind its tuner: a carrier above the
// tuner's local oscillator turns its derotator the other way. The STV0903 does; the STV0913 and
// the STV0910 do not.
bool SeesSpectrumInverted(DemodFamily family);

// A measured point of an AGC curve: the input level and the word read there.
struct AgcPoint {
    double levelDbm;
    std::uint16_t agcIqIn;
};
// The curve of a front end, strongest input first.
std::span<const AgcPoint> AgcCurveOf(NimFrontEnd frontEnd);

// The AGCIQIN word for a carrier of that level at the input: linear between the measured points,
// the strongest point's word above them, 0 below the weakest (the gain control at its end).
std::uint16_t AgcIqInForInputLevel(NimFrontEnd frontEnd, double levelDbm);

}  // namespace sim
