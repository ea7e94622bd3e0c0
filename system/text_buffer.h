#pragma once
// Bounded copies, appends and formats into fixed character buffers. Every
// operation takes the buffer's size from the array itself, always leaves a NUL
// inside it, and cuts a text that does not fit instead of overrunning.
#include <cstdarg>
#include <cstddef>

constexpr size_t TEXT_SIZE = 256;       // every text and path field: 255 characters and the NUL
constexpr size_t LONG_TEXT_SIZE = 512;  // messages and command lines

// Copies src (null counts as empty) into dst of size bytes; answers 0, or 1 when it was cut.
int TextCopyN(char* dst, size_t size, const char* src);
// Appends src to the text in dst; answers 0, or 1 when it was cut.
int TextAppendN(char* dst, size_t size, const char* src);
// Formats into dst like printf; answers 0, or 1 when the text was cut.
int TextFormatN(char* dst, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Answers 1 when src fits into a buffer of size bytes together with its NUL.
int TextFits(size_t size, const char* src);

template <size_t N> int TextCopy(char (&dst)[N], const char* src) { return TextCopyN(dst, N, src); }
template <size_t N> int TextAppend(char (&dst)[N], const char* src) { return TextAppendN(dst, N, src); }
// Answers the size of a character array; a pointer does not compile, so no size can be guessed wrong.
template <size_t N> constexpr size_t TextArraySize(const char (&)[N]) { return N; }

// Formats into the array dst like printf. A macro rather than a template: only a call of the
// variadic TextFormatN itself lets the compiler check the arguments against the format.
#define TextFormat(dst, ...) TextFormatN((dst), TextArraySize(dst), __VA_ARGS__)
