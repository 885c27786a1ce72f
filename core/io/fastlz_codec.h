#ifndef VEXEL_FASTLZ_CODEC_H
#define VEXEL_FASTLZ_CODEC_H

// FastLZ block compression (levels 1 and 2 of the published block format).
//
// A block is a sequence of instructions; the top three bits of the first byte hold level - 1 and
// the first instruction is always a literal run. Literal run: 000nnnnn, then n + 1 bytes. Match:
// LLLddddd with L in 1..7; the length is L + 2, or for L = 7 extended by the following byte
// (level 1: that byte added once; level 2: bytes added while they are 255). Then the low byte of
// the distance - 1, whose high five bits are ddddd. Level 1 reaches 8,192 bytes back. Level 2
// reaches 8,191 directly; ddddd = 31 with low byte 255 escapes to a 16-bit big-endian distance
// that counts from 8,192, so it reaches 73,727 bytes back.

#include "core/typedefs.h"

// Compresses p_length bytes at level 1 or 2 into p_output, which must hold at least
// p_length + p_length / 32 + 1 bytes (a block of literals only). Returns the block length; 0 for
// an empty input or a bad level.
int fastlz_compress_level(int p_level, const void *p_input, int p_length, void *p_output);

// Level 1 below 65,536 bytes of input, level 2 from there on.
int fastlz_compress(const void *p_input, int p_length, void *p_output);

// Decodes one block into at most p_maxout bytes. Returns the decoded length, or 0 when the block
// is corrupt (truncated, reaching before the output, a level other than 1 or 2) or does not fit.
// Never reads past p_length nor writes past p_maxout.
int fastlz_decompress(const void *p_input, int p_length, void *p_output, int p_maxout);

#endif // VEXEL_FASTLZ_CODEC_H
