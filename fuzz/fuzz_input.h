// How a fuzz target reads its input: a fixed header of small values at the
// front, then the rest as the untrusted payload. A short input reads zeros
// for the header, so every input is usable and seeds stay easy to write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzz {

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t Byte() {
        uint8_t b = 0;
        Take(&b, 1);
        return b;
    }
    uint32_t U32() {  // little-endian, whatever the host
        uint8_t b[4] = {};
        Take(b, 4);
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    int32_t I32() { return int32_t(U32()); }
    float F32() {
        const uint32_t bits = U32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }

    // What is left, in place: it ends where the fuzzer's buffer ends, so a
    // read past it is caught.
    const uint8_t* Rest() const { return data_ + used_; }
    size_t RestSize() const { return size_ - used_; }

private:
    void Take(uint8_t* out, size_t n) {
        const size_t have = size_ - used_ < n ? size_ - used_ : n;
        if (have)
            std::memcpy(out, data_ + used_, have);
        used_ += have;
    }
    const uint8_t* data_;
    size_t size_;
    size_t used_ = 0;
};

// A broken invariant is a finding: say which, then abort so libFuzzer keeps
// the input (assert() would vanish in a release build).
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

}  // namespace fuzz
