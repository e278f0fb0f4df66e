#include "tools/writers/lzw_encoder.h"

#include <algorithm>

namespace {

constexpr int kResetCode = 256;
constexpr int kEndCode = 257;
constexpr int kFirstFree = 258;
constexpr int kMaxCode = 4095;

class BitWriter {
  public:
    explicit BitWriter(Bytes& out) : out_(out) {}
    void put(int code, int width) {
        bits_ |= uint32_t(code) << count_;
        count_ += width;
        while (count_ >= 8) {
            out_.push_back(uint8_t(bits_));
            bits_ >>= 8;
            count_ -= 8;
        }
    }
    void flush() {
        if (count_ > 0) out_.push_back(uint8_t(bits_));
        bits_ = 0;
        count_ = 0;
    }

  private:
    Bytes& out_;
    uint32_t bits_ = 0;
    int count_ = 0;
};

// Follows the decoder's state code by code, so that every code goes out at the width the
// decoder reads it with and the dictionary never grows past what the decoder accepts.
class Encoder {
  public:
    Encoder(Bytes& out, const LzwEncodeOptions& options)
        : writer_(out), options_(options), child_(ChildTable()) {}
    ~Encoder() { ClearChildren(); }
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    void run(const uint8_t* data, size_t size) {
        if (size == 0) {
            writer_.put(kEndCode, 9);
            writer_.flush();
            return;
        }
        reset();
        int current = data[0];
        for (size_t i = 1; i < size; ++i) {
            int byte = data[i];
            uint16_t found = child_[size_t(current) * 256 + size_t(byte)];
            if (found) {
                current = found;
                continue;
            }
            emit(current);
            // The decoder makes this entry when it reads the next data code.
            if (next_code_ <= kMaxCode) {
                const size_t at = size_t(current) * 256 + size_t(byte);
                child_[at] = uint16_t(next_code_);
                touched_.push_back(uint32_t(at));
            }
            bool full = next_code_ > kMaxCode;
            bool periodic = options_.reset_every_codes > 0 && codes_ >= options_.reset_every_codes;
            if (full || periodic) reset();
            current = byte;
        }
        emit(current);
        writer_.put(kEndCode, width_);
        writer_.flush();
    }

  private:
    void reset() {
        writer_.put(kResetCode, width_);
        ClearChildren();
        width_ = 9;
        next_code_ = kFirstFree;
        threshold_ = 512;
        have_previous_ = false;
        codes_ = 0;
    }

    void emit(int code) {
        writer_.put(code, width_);
        ++codes_;
        if (have_previous_) {
            ++next_code_;
            if (next_code_ == threshold_ && width_ < 12) {
                ++width_;
                threshold_ <<= 1;
            }
        }
        have_previous_ = true;
    }

    // (code, byte) -> code of the longer string, 0 = none. The 2 MB table is the thread's own
    // and kept between encodes, all zero whenever no encoder uses it: clearing only the
    // entries made keeps many small encodes from paying for the whole table each time.
    static std::vector<uint16_t>& ChildTable() {
        thread_local std::vector<uint16_t> table(size_t(kMaxCode + 1) * 256, 0);
        return table;
    }
    void ClearChildren() {
        for (uint32_t at : touched_)
            child_[at] = 0;
        touched_.clear();
    }

    BitWriter writer_;
    LzwEncodeOptions options_;
    std::vector<uint16_t>& child_;
    std::vector<uint32_t> touched_; // the entries of child_ made since the last clear
    int width_ = 9;
    int next_code_ = kFirstFree;
    int threshold_ = 512;
    bool have_previous_ = false;
    int codes_ = 0;
};

} // namespace

Bytes lzw_encode(const uint8_t* data, size_t size, const LzwEncodeOptions& options) {
    Bytes out;
    Encoder(out, options).run(data, size);
    return out;
}

Bytes lzw_pack_codes(const std::vector<std::pair<int, int>>& codes_and_widths) {
    Bytes out;
    BitWriter writer(out);
    for (const auto& [code, width] : codes_and_widths)
        writer.put(code, width);
    writer.flush();
    return out;
}
