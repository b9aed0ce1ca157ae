/*
 * Starts a player and reports its video and audio track numbers on labels, each change written
 * back through the readout's reference to the window's last value.
 */
#include "controls/PlayerTracks.h"

#include <QLabel>
#include <QString>

#include "common/VlcLibrary.h"

namespace controls {

void ShowTrack(int track, TrackReadout readout) {
    if (track == readout.last || track == -1) return;
    readout.last = track;
    readout.label->setText(QString::number(track));
}

void PlayAndShowTracks(vortle::VlcLibrary& lib, libvlc_media_player_t* player, TrackReadout video,
                       TrackReadout audio) {
    lib.libvlc_media_player_play(player);
    ShowTrack(lib.libvlc_video_get_track(player), video);
    ShowTrack(lib.libvlc_audio_get_track(player), audio);
}

}  // namespace controls
