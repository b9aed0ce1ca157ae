/*
 * Holds the packed stereo volume and the mute in atomics, so players can read gains from other
 * threads while the setters emit changed only when a value actually differs.
 */
#include "controls/mixer/ApplicationVolume.h"

namespace controls {

ApplicationVolume::ApplicationVolume(QObject* parent) : QObject(parent) {}

ApplicationVolume& ApplicationVolume::process() {
    // Never deleted, so references returned here stay valid until exit.
    static ApplicationVolume* v = new ApplicationVolume;  // lives as long as the process
    return *v;
}

double ApplicationVolume::leftGain() const { return muted() ? 0.0 : left() / 65535.0; }
double ApplicationVolume::rightGain() const { return muted() ? 0.0 : right() / 65535.0; }
double ApplicationVolume::gain() const { return (leftGain() + rightGain()) / 2.0; }

void ApplicationVolume::setValue(std::uint32_t v) {
    if (value_.exchange(v) != v) emit changed();
}

void ApplicationVolume::setMuted(bool m) {
    if (muted_.exchange(m) != m) emit changed();
}

}  // namespace controls
