#include "sim/stream/H264TestPicture.h"

#include <algorithm>
#include <array>

namespace sim {

namespace {

// The bars' colours at 75 % (Y, Cb, Cr; studio range).
constexpr std::array<std::array<std::uint8_t, 3>, 8> kBarColours = {{{180, 128, 128},
                                                                     {162, 44, 142},
                                                                     {131, 156, 44},
                                                                     {112, 72, 58},
                                                                     {84, 184, 198},
                                                                     {65, 100, 212},
                                                                     {35, 212, 114},
                                                                     {16, 128, 128}}};

class BitWriter {
public:
    void bits(std::uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i) bit((value >> i) & 1u);
    }
    void bit(unsigned b) {
        if (used_ == 0) bytes_.push_back(0);
        if (b) bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | (0x80u >> used_));
        used_ = (used_ + 1) % 8;
    }
    // Exp-Golomb codes.
    void ue(std::uint32_t v) {
        const std::uint32_t code = v + 1;
        int length = 0;
        while ((code >> length) > 1) ++length;
        bits(0, length);
        bits(code, length + 1);
    }
    void se(std::int32_t v) { ue(v > 0 ? static_cast<std::uint32_t>(2 * v - 1) : static_cast<std::uint32_t>(-2 * v)); }
    void alignWithZeros() {
        while (used_ != 0) bit(0);
    }
    void byte(std::uint8_t b) { bits(b, 8); }
    // rbsp_trailing_bits: a one, then zeros to the byte's end.
    void trailing() {
        bit(1);
        alignWithZeros();
    }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    int used_ = 0;
};

// A NAL unit with its start code, the payload escaped against start-code emulation.
void AppendNal(std::vector<std::uint8_t>& out, std::uint8_t header, const std::vector<std::uint8_t>& rbsp) {
    out.insert(out.end(), {0, 0, 0, 1, header});
    int zeros = 0;
    for (std::uint8_t b : rbsp) {
        if (zeros >= 2 && b <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
}

std::vector<std::uint8_t> SequenceParameterSet(const H264TestPicture& p) {
    BitWriter w;
    w.byte(66);    // Baseline
    w.byte(0xC0);  // constrained (constraint_set0 and 1)
    w.byte(30);    // level 3
    w.ue(0);       // seq_parameter_set_id
    w.ue(0);       // log2_max_frame_num_minus4
    w.ue(2);       // pic_order_cnt_type: output in decoding order
    w.ue(1);       // max_num_ref_frames
    w.bit(0);      // gaps_in_frame_num_value_allowed_flag
    w.ue(static_cast<std::uint32_t>(p.bars * p.barMbs - 1));
    w.ue(static_cast<std::uint32_t>(p.rowsMbs - 1));
    w.bit(1);  // frame_mbs_only_flag
    w.bit(1);  // direct_8x8_inference_flag
    w.bit(0);  // frame_cropping_flag
    w.bit(0);  // vui_parameters_present_flag
    w.trailing();
    return w.bytes();
}

std::vector<std::uint8_t> PictureParameterSet() {
    BitWriter w;
    w.ue(0);    // pic_parameter_set_id
    w.ue(0);    // seq_parameter_set_id
    w.bit(0);   // CAVLC
    w.bit(0);   // bottom_field_pic_order_in_frame_present_flag
    w.ue(0);    // num_slice_groups_minus1
    w.ue(0);    // num_ref_idx_l0_default_active_minus1
    w.ue(0);    // num_ref_idx_l1_default_active_minus1
    w.bit(0);   // weighted_pred_flag
    w.bits(0, 2);  // weighted_bipred_idc
    w.se(0);    // pic_init_qp_minus26
    w.se(0);    // pic_init_qs_minus26
    w.se(0);    // chroma_qp_index_offset
    w.bit(1);   // deblocking_filter_control_present_flag
    w.bit(0);   // constrained_intra_pred_flag
    w.bit(0);   // redundant_pic_cnt_present_flag
    w.trailing();
    return w.bytes();
}

std::vector<std::uint8_t> IdrSlice(const H264TestPicture& p, unsigned idrPicId) {
    BitWriter w;
    w.ue(0);          // first_mb_in_slice
    w.ue(7);          // slice_type: I, as every slice of the picture
    w.ue(0);          // pic_parameter_set_id
    w.bits(0, 4);     // frame_num
    w.ue(idrPicId);   // idr_pic_id
    w.bit(0);         // no_output_of_prior_pics_flag
    w.bit(0);         // long_term_reference_flag
    w.se(0);          // slice_qp_delta
    w.ue(1);          // disable_deblocking_filter_idc: the bars' edges stay sharp

    const int columns = p.bars * p.barMbs;
    std::vector<bool> pcm(static_cast<std::size_t>(columns * p.rowsMbs), false);
    for (int y = 0; y < p.rowsMbs; ++y) {
        for (int x = 0; x < columns; ++x) {
            const int bar = x / p.barMbs;
            if (y == 0 && x % p.barMbs == 0) {
                // The bar's colour as samples.
                pcm[static_cast<std::size_t>(y * columns + x)] = true;
                w.ue(25);  // I_PCM
                w.alignWithZeros();
                const auto& c = kBarColours[static_cast<std::size_t>(bar * 8 / p.bars)];
                for (int i = 0; i < 256; ++i) w.byte(c[0]);
                for (int i = 0; i < 64; ++i) w.byte(c[1]);
                for (int i = 0; i < 64; ++i) w.byte(c[2]);
                continue;
            }
            // Intra 16x16 without residual: the left neighbour repeated across the top row, the
            // upper one down every other row (luma and chroma alike).
            const bool fromLeft = y == 0;
            w.ue(fromLeft ? 2 : 1);  // I_16x16, prediction horizontal (1) or vertical (0), no coded blocks
            w.ue(fromLeft ? 1 : 2);  // intra_chroma_pred_mode: horizontal (1) or vertical (2)
            w.se(0);                 // mb_qp_delta
            // The luma DC block holds no coefficient; its code table follows the neighbours' counts
            // (an I_PCM neighbour counts 16, the others none).
            const bool hasLeft = x > 0, hasTop = y > 0;
            const int nA = hasLeft && pcm[static_cast<std::size_t>(y * columns + x - 1)] ? 16 : 0;
            const int nB = hasTop && pcm[static_cast<std::size_t>((y - 1) * columns + x)] ? 16 : 0;
            const int nC = hasLeft && hasTop ? (nA + nB + 1) >> 1 : hasLeft ? nA : hasTop ? nB : 0;
            if (nC < 2) w.bits(0b1, 1);
            else if (nC < 4) w.bits(0b11, 2);
            else if (nC < 8) w.bits(0b1111, 4);
            else w.bits(0b000011, 6);
        }
    }
    w.trailing();
    return w.bytes();
}

}  // namespace

std::vector<std::uint8_t> H264TestAccessUnit(const H264TestPicture& picture, unsigned idrPicId) {
    std::vector<std::uint8_t> au;
    AppendNal(au, 0x09, {0x10});  // access unit delimiter: an I picture
    AppendNal(au, 0x67, SequenceParameterSet(picture));
    AppendNal(au, 0x68, PictureParameterSet());
    AppendNal(au, 0x65, IdrSlice(picture, idrPicId & 1u));
    return au;
}

H264TestPicture H264TestPictureFitting(std::size_t bytes) {
    // One picture size (256 x 144), fewer bars where room is short: each bar costs its samples.
    for (const H264TestPicture p : {H264TestPicture{8, 2, 9}, H264TestPicture{4, 4, 9}, H264TestPicture{2, 8, 9},
                                    H264TestPicture{1, 16, 9}}) {
        const std::size_t size =
            std::max(H264TestAccessUnit(p, 0).size(), H264TestAccessUnit(p, 1).size());
        if (size <= bytes) return p;
    }
    return H264TestPicture{0, 0, 0};
}

}  // namespace sim
