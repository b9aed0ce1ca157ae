// The start of play shared by the players of the programs: the player is told to play, then the
// video and audio tracks it reports are shown on the window's labels (at once, or by a player
// that plays on a thread of its own once the window has its answer).
#pragma once

#include <vlc/vlc.h>

class QLabel;

namespace vortle {
class VlcLibrary;
}

namespace controls {

// One track's readout: the track number last shown (kept by the window) and its label.
struct TrackReadout {
    int& last;
    QLabel* label;
};

// A track the player reported: one that differs from the one last shown becomes the one shown; -1
// (no track yet) leaves the readout as it is.
void ShowTrack(int track, TrackReadout readout);

// Plays `player`, then reads its video and audio tracks. A track that differs from the one last
// shown becomes the one shown; -1 (no track yet) leaves the readout as it is.
void PlayAndShowTracks(vortle::VlcLibrary& lib, libvlc_media_player_t* player, TrackReadout video,
                       TrackReadout audio);

}  // namespace controls
