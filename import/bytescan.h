#pragma once

// Looking through text sixteen bytes at a time where the processor has SSE2 (every x86-64), a
// byte at a time elsewhere: the published text's reader spends most of its time finding the
// borders of cells, the padding after them and the spaces in names.
#include <cstddef>
#include <string_view>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define OKUN_BYTESCAN_SSE2 1
#endif

namespace bytescan {

#ifdef OKUN_BYTESCAN_SSE2
inline __m128i load16(const char *p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

inline unsigned bytesEqual(__m128i v, char c)
{
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c))));
}
#endif

// The offset of the first byte from `from` on that is `a` or `b`; s.size() when there is none.
inline std::size_t findEither(std::string_view s, std::size_t from, char a, char b)
{
    std::size_t i = from;
#ifdef OKUN_BYTESCAN_SSE2
    for (; i + 16 <= s.size(); i += 16) {
        const __m128i v = load16(s.data() + i);
        if (const unsigned found = bytesEqual(v, a) | bytesEqual(v, b))
            return i + static_cast<std::size_t>(__builtin_ctz(found));
    }
    if (i < s.size() && s.size() >= 16) {
        // The last sixteen bytes, less those looked at already.
        const std::size_t last = s.size() - 16;
        const __m128i v = load16(s.data() + last);
        const unsigned found = (bytesEqual(v, a) | bytesEqual(v, b)) >> (i - last);
        return found != 0 ? i + static_cast<std::size_t>(__builtin_ctz(found)) : s.size();
    }
#endif
    for (; i < s.size(); ++i) {
        if (s[i] == a || s[i] == b)
            return i;
    }
    return s.size();
}

// Puts the offsets of the bytes of `s` that are `a` or `b` into `at`, in order; returns their
// number, or `most` + 1 when there are more than `most`.
inline std::size_t findAllEither(std::string_view s, char a, char b, std::size_t *at, std::size_t most)
{
    std::size_t found = 0;
    std::size_t i = 0;
#ifdef OKUN_BYTESCAN_SSE2
    for (; i + 16 <= s.size(); i += 16) {
        const __m128i v = load16(s.data() + i);
        for (unsigned hits = bytesEqual(v, a) | bytesEqual(v, b); hits != 0; hits &= hits - 1) {
            if (found == most)
                return most + 1;
            at[found++] = i + static_cast<std::size_t>(__builtin_ctz(hits));
        }
    }
    if (i < s.size() && s.size() >= 16) {
        // The last sixteen bytes, less those looked at already.
        const std::size_t last = s.size() - 16;
        const __m128i v = load16(s.data() + last);
        for (unsigned hits = (bytesEqual(v, a) | bytesEqual(v, b)) >> (i - last) << (i - last); hits != 0;
             hits &= hits - 1) {
            if (found == most)
                return most + 1;
            at[found++] = last + static_cast<std::size_t>(__builtin_ctz(hits));
        }
        return found;
    }
#endif
    for (; i < s.size(); ++i) {
        if (s[i] == a || s[i] == b) {
            if (found == most)
                return most + 1;
            at[found++] = i;
        }
    }
    return found;
}

// Whether every byte of `s` is ASCII.
inline bool ascii(std::string_view s)
{
    std::size_t i = 0;
#ifdef OKUN_BYTESCAN_SSE2
    for (; i + 16 <= s.size(); i += 16) {
        if (_mm_movemask_epi8(load16(s.data() + i)) != 0)
            return false;
    }
    if (i < s.size() && s.size() >= 16)
        return _mm_movemask_epi8(load16(s.data() + s.size() - 16)) == 0;
#endif
    for (; i < s.size(); ++i) {
        if (static_cast<unsigned char>(s[i]) >= 0x80)
            return false;
    }
    return true;
}

// The length of `s` without the spaces (' ' only) it ends with.
inline std::size_t withoutTrailingSpaces(std::string_view s)
{
    std::size_t end = s.size();
#ifdef OKUN_BYTESCAN_SSE2
    while (end >= 16 && bytesEqual(load16(s.data() + end - 16), ' ') == 0xFFFF)
        end -= 16;
#endif
    while (end > 0 && s[end - 1] == ' ')
        --end;
    return end;
}

// The number of spaces (' ' only) that `s` begins with.
inline std::size_t leadingSpaces(std::string_view s)
{
    std::size_t i = 0;
#ifdef OKUN_BYTESCAN_SSE2
    while (i + 16 <= s.size() && bytesEqual(load16(s.data() + i), ' ') == 0xFFFF)
        i += 16;
#endif
    while (i < s.size() && s[i] == ' ')
        ++i;
    return i;
}

// Whether the only bytes of `s` up to ' ' (control characters and blanks) are spaces, none
// followed by another.
inline bool singleSpacesOnly(std::string_view s)
{
    std::size_t i = 0;
    bool spaceBefore = false;
#ifdef OKUN_BYTESCAN_SSE2
    const __m128i space = _mm_set1_epi8(' ');
    for (; i + 16 <= s.size(); i += 16) {
        const __m128i v = load16(s.data() + i);
        const auto low = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, space), space)));
        const unsigned spaces = bytesEqual(v, ' ');
        if (low != spaces || (spaces & ((spaces << 1) | (spaceBefore ? 1u : 0u))) != 0)
            return false;
        spaceBefore = (spaces & 0x8000) != 0;
    }
    if (i < s.size() && s.size() >= 16) {
        // The last sixteen bytes again, with those looked at already: every pair in them is one
        // that a byte-by-byte look would see.
        const __m128i v = load16(s.data() + s.size() - 16);
        const auto low = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, space), space)));
        const unsigned spaces = bytesEqual(v, ' ');
        return low == spaces && (spaces & (spaces << 1)) == 0;
    }
#endif
    for (; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < ' ' || (c == ' ' && spaceBefore))
            return false;
        spaceBefore = c == ' ';
    }
    return true;
}

} // namespace bytescan
