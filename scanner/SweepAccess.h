// What the scan path's panel needs of the sweep it sits in: the sweep's session on path 1 (null
// before the box is attached), its band sweep, and the two redraws a new scan set-up asks for.
// The sweep panel answers it; the scan path's panel takes it and the sweep's controls it sets.
#pragma once

namespace scanner {

class BandSweep;
class SweepSession;

class SweepAccess {
public:
    virtual SweepSession* session() = 0;
    virtual BandSweep* sweep() = 0;
    // The graph's second trace cleared (a new width).
    virtual void clearGraphic2() = 0;
    // The station table and its buttons cleared.
    virtual void EffaceStations() = 0;

protected:
    ~SweepAccess() = default;
};

}  // namespace scanner
