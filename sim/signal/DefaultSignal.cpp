/*
 * Returns the signal-model sections of the built-in "default" scenario, which Builtin.cpp appends
 * to its box, bridge and chip sections. These are the signal seed, the carriers at RF input A with
 * frequencies in kHz at the NIM input, and the stream sent on channel B.
 */
#include "sim/signal/DefaultSignal.h"

namespace sim {

const std::string& DefaultSignalSections() {
    // A function-local static is built on the first call, so kDefault can call this during its own
    // static initialisation without depending on the order in which translation units initialise.
    // Every call returns the same object.
    static const std::string text = R"(
# ---- Signal: carriers at RF input A (frequencies at the NIM input, kHz) ----
[signal]
crystal_ppm = 0
seed = 1

# Where the receiver tunes without a settings file: preset 1 (1255000 kHz, LNB offset 0) with
# the QO-100 symbol rate it applies when its window is first shown (1500 kS/s), DVB-S.
[carrier default]
input = A
frequency_khz = 1255000
symbol_rate_ks = 1500
standard = dvbs
code_rate = 3/4
cn_db = 12
level_dbm = -45

# A few more across the band for the scanner and the other presets.
[carrier narrow-s2]
frequency_khz = 1249500
symbol_rate_ks = 333
standard = dvbs2
modcod = 4
pilots = yes
rolloff = 0.25
cn_db = 8
level_dbm = -55

[carrier dvbs-500]
frequency_khz = 1262000
symbol_rate_ks = 500
standard = dvbs
code_rate = 2/3
cn_db = 9
level_dbm = -52

[carrier wide-8psk]
frequency_khz = 1268000
symbol_rate_ks = 2000
standard = dvbs2
modulation = 8psk
code_rate = 2/3
pilots = yes
rolloff = 0.20
cn_db = 11
level_dbm = -48

[carrier preset2]
frequency_khz = 1280000
symbol_rate_ks = 333
standard = dvbs
code_rate = 3/4
cn_db = 10
level_dbm = -50

[carrier preset3]
frequency_khz = 1337000
symbol_rate_ks = 2000
standard = dvbs2
modcod = 7
cn_db = 10
level_dbm = -50

[carrier beacon]
frequency_khz = 741500
symbol_rate_ks = 1500
standard = dvbs2
modcod = 8
cn_db = 9
level_dbm = -50

# For the crystal calibration: a narrow carrier well inside its +-125 kHz window, on the scan
# centre the scanner starts with (10496500 kHz with the 9750000 kHz LNB offset).
[carrier calibration]
frequency_khz = 746500
symbol_rate_ks = 66
standard = dvbs
code_rate = 1/2
cn_db = 12
level_dbm = -50

[carrier qo100-333]
frequency_khz = 747250
symbol_rate_ks = 333
standard = dvbs2
modcod = 6
cn_db = 7
level_dbm = -58

# ---- Stream on channel B while path 2 is locked: the demo file made by
# sim/scenarios/make-demo-stream (in the state folder), else the generated stream ----
[stream]
type = signal
channel = B
file = demo.ts
service_name = VORTLE DEMO
provider = MiniVortle sim
)";
    // The returned reference stays valid for the life of the program.
    return text;
}

}  // namespace sim
