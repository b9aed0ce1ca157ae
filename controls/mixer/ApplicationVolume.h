// The program's own output volume: what its players (the media graph's volume
// element, the MER tone) apply to the sound they make. It is the program's
// "wave output" volume, never the volume of the sound card or of the desktop.
//
// The value has the layout of a wave-output volume: left channel in the low
// 16 bits, right channel in the high 16 bits, 0xFFFF = full. Set on the main
// thread; players may read it from their own threads.
#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>

namespace controls {

class ApplicationVolume : public QObject {
    Q_OBJECT

public:
    explicit ApplicationVolume(QObject* parent = nullptr);

    // The volume of this process, shared by its wave-volume components and
    // its players.
    static ApplicationVolume& process();

    std::uint32_t value() const { return value_.load(); }
    std::uint16_t left() const { return static_cast<std::uint16_t>(value() & 0xFFFF); }
    std::uint16_t right() const { return static_cast<std::uint16_t>(value() >> 16); }
    bool muted() const { return muted_.load(); }

    // Linear gains 0.0 to 1.0 that a player applies; 0 while muted.
    double leftGain() const;
    double rightGain() const;
    // One gain for a player with a single volume: the mean of both channels.
    double gain() const;

    // Each fires changed() when the value differs.
    void setValue(std::uint32_t v);
    void setVolume(std::uint16_t left, std::uint16_t right) {
        setValue(static_cast<std::uint32_t>(left) | (static_cast<std::uint32_t>(right) << 16));
    }
    void setMuted(bool m);

signals:
    void changed();

private:
    std::atomic<std::uint32_t> value_{0xFFFFFFFFu};
    std::atomic<bool> muted_{false};
};

}  // namespace controls
