// The codec names of the receiver's video and audio choices (ChoixCodecVideo, ChoixCodecAudio) and
// their items, both ways: one list read by the programme choice, the memories and station
// messages, the playback and the picture report.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace vortle::stations {

inline constexpr std::array<const char*, 3> kVideoCodecNames{"Mpeg2", "H264", "H265"};
inline constexpr std::array<const char*, 3> kAudioCodecNames{"MPA", "AAC", "AC3"};

namespace detail {
template <std::size_t N>
constexpr std::optional<int> ItemOf(const std::array<const char*, N>& names, std::string_view name) {
    for (std::size_t i = 0; i < N; ++i)
        if (name == names[i]) return static_cast<int>(i);
    return std::nullopt;
}
template <std::size_t N>
constexpr const char* NameOf(const std::array<const char*, N>& names, int item) {
    return item >= 0 && static_cast<std::size_t>(item) < N ? names[static_cast<std::size_t>(item)] : "";
}
}  // namespace detail

// The item of a name, exactly as the choice shows it; none for any other text.
constexpr std::optional<int> VideoCodecItem(std::string_view name) { return detail::ItemOf(kVideoCodecNames, name); }
constexpr std::optional<int> AudioCodecItem(std::string_view name) { return detail::ItemOf(kAudioCodecNames, name); }
// The name of an item; empty for none (-1) or an item the choice does not have.
constexpr const char* VideoCodecName(int item) { return detail::NameOf(kVideoCodecNames, item); }
constexpr const char* AudioCodecName(int item) { return detail::NameOf(kAudioCodecNames, item); }

}  // namespace vortle::stations
