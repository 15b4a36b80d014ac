// Collation keys: a byte string for every text, VISCII or UTF-8, such that
// keys compared with memcmp (a proper prefix first) put texts in Vietnamese
// dictionary order, a total order, as a merge, a unique pass, a sorted
// check, an index or a sort spread over machines need.
//
// VnCompare weighs a tone after the rest of its syllable, and so it is not
// transitive for every set of texts ("hòan" < "hoà" < "hoan" < "hòan"); no
// byte order is VnCompare on all texts.  The collation key is VnCompare's
// order wherever VnSortKey (sortkey.h) gives a key: for a VISCII text
// without NUL bytes that VnSortKey keys, the collation key is its sort key
// byte for byte, except that the rank 0xFF (DEL) is written 0xFF 0x00.  So
// on every pair of such texts the key order is VnCompare(a, b, mode, 0) at
// the top level.  The rest of the texts take the rules below, chosen so
// that a text sorts beside the texts it would be taken for.
//
// How a key spells a text (the words of this header):
//   letter   a VISCII letter (VnCharClass CLASS_VOWEL or above).  In UTF-8
//            a code point that VISCII holds as a letter, with the
//            combining marks after it joined to it one at a time
//            (VnJoinMark), so that a letter in NFC, in NFD or in any mix
//            of the two keys as its VISCII letter.
//   word     a run of letters; everything else ends it.
//   rank     the place of a VISCII code's collation weight among all 256,
//            one byte, as in sort keys.
//   syllable a word that splits into initial consonants, vowels and final
//            consonants as VnSplitSyllable splits it.
//
// - A non-letter is its rank.  Beyond the ranks, after every VISCII code:
//   DEL (rank 0xFF) is 0xFF 0x00; a code point that VISCII lacks (in UTF-8:
//   U+0002, U+0005, U+0006, U+0014, U+0019, U+001E, whose VISCII places
//   hold letters, a combining mark that joins nothing, everything beyond
//   VISCII; in either encoding: NUL, which is part of the text, never its
//   end) is 0xFF followed by its UTF-8 form with 1 added to the lead byte,
//   in code-point order; a byte that is not UTF-8 is 0xFF 0xF6 and the
//   byte, after every code point, in byte order.  The strict decoder of
//   utf8.h decides what is not UTF-8: a stray continuation byte, a lead
//   byte 0xF8 and up, a sequence cut short (its lead byte and the
//   continuation bytes present), an overlong form, a surrogate or a value
//   beyond U+10FFFF (all the bytes its lead byte announces); each of those
//   bytes counts by itself.
// - A syllable is the ranks of its letters, its first two vowels without
//   their tones, then a word end (0) and the two tones held back, the
//   second vowel's, then the first's (0 none, 1 acute, 2 grave, 3 hook
//   above, 4 tilde, 5 dot below), so a tone counts only after the rest of
//   its syllable.  A syllable ends before any letter, whatever follows it:
//   "ba{" sorts before "bac", as a word before its longer forms (VnCompare
//   weighs the '{' against the c there, which sort keys refuse).
// - A syllable toned on its first vowel where spelling never puts a tone
//   (more than two vowels, or a final consonant: "hòan", "gìup") is keyed
//   as if the tone stood where keystrokes put it (VnPlaceTone, tone.h): on
//   the last vowel before a final consonant, on the vowel before the last
//   in an open syllable, on the last of u-e and u-o, the u of qu and the i
//   of gi before a vowel counting with the initial.  "hòan" is keyed as
//   "hoàn", so that a tone typed on the wrong vowel sorts beside the word.
//   A second tone on that vowel leaves both tones where they stand.  A tie-break then
//   keeps the two apart: the key of a text with such a syllable ends in a
//   0 and the ranks of all its characters as stored, so that "hoàn" sorts
//   first, "hòan" right after it and before everything that goes on past
//   "hoàn" ("hoàn ", "hoànb").
// - A word with a vowel that is no syllable (more than four initial or
//   vowel letters, more than three finals, a vowel after a final:
//   "Copyright", "bana") is spelt by its ranks alone, tones in place, as
//   VnCompare's plain order weighs it; so is a word without a vowel.  No
//   word end follows either: the character after them weighs by its rank.
// - Case folded (VN_COLLATE_FOLD): the key of the text folded to small
//   letters, then 0 and the ranks of all its characters as stored, so that
//   texts equal once folded keep the order of the case-sensitive
//   comparison, capitals first ("Ba" < "ba" < "bA").  The stored ranks
//   serve as the tie-break of a moved tone as well.
// - Initial clusters as whole strings (VN_COLLATE_COMPOUND): a syllable
//   with initial consonants is their ranks, a 0, then the rest as above;
//   one without is the rest alone, so its first vowel meets the other's
//   initial consonant ("an" < "ban").  A word without a vowel is its ranks
//   and a 0, the cluster with nothing after it: "ch" sorts after "cu" and
//   before "cha".  Thus c < ch, n < ng < ngh < nh, t < th < tr.
//
// What is guaranteed:
// - The order is total, and keys are equal only for texts that read as the
//   same characters: the same VISCII bytes; in UTF-8 the same letters
//   (after the joining of marks), code points and bad bytes.
// - For VISCII texts without NUL that VnSortKey keys, flags 0 or
//   VN_COLLATE_FOLD, the key is the sort key (mode 0 or CASE_FOLD |
//   CASE_TIEBREAK) with 0xFF written 0xFF 0x00, and so orders as VnCompare.
//   With VN_COLLATE_COMPOUND the key orders as VnCompare(a, b, mode, 1) on
//   every pair of texts that VnSortKey keys and whose words all have
//   vowels; a word without a vowel makes even VnCompare cyclic there
//   ("chx" < "cu" < "cha" < "chx").
// - The key of a UTF-8 text is the key of its VISCII conversion whenever
//   every character of it has a VISCII code, whatever its normal form.
// - The mark keys of marks.h play no part.
#ifndef VIET_COLLATE_H
#define VIET_COLLATE_H

#include <cstddef>
#include <cstdint>

// Flags.  Other bits are ignored.
inline constexpr unsigned VN_COLLATE_FOLD = 1;      // case folded, a case tie-break (capitals first) among texts equal when folded
inline constexpr unsigned VN_COLLATE_COMPOUND = 2;  // initial consonant clusters compared as whole strings

enum VnTextEncoding { VN_TEXT_VISCII, VN_TEXT_UTF8 };

// Returns the most bytes VnCollationKey may write for a text of length
// bytes, under any flags and in either encoding: 7 * length + 2.  Linear in
// length; length must be at most (SIZE_MAX - 2) / 7.
std::size_t VnCollationKeyBound(std::size_t length);

// Returns the length of the collation key of text[0..length) read in
// encoding (VN_TEXT_UTF8 reads UTF-8, any other value VISCII) under flags,
// having written the key to key, which must have room for
// VnCollationKeyBound(length) bytes.  NUL bytes are part of the text, not
// its end.  Never fails, never reads past text + length, never allocates;
// reads the text at most twice.  The key of the empty text is empty, or
// the single byte 0 under VN_COLLATE_FOLD.
std::size_t VnCollationKey(const char* text, std::size_t length, VnTextEncoding encoding, unsigned flags,
                           std::uint8_t* key);

// Returns -1, 0 or 1 as the collation key of a[0..aLength) orders before,
// with or after that of b[0..bLength), both read in encoding under flags:
// what the byte order of the two keys gives, a proper prefix first.  The
// keys are made a word at a time, and only as far as they agree, so two
// texts that differ early compare at the cost of their first words: the
// comparison for a sort or a database that cannot keep keys.  Never
// allocates and never reads past either text.
int VnCollationCompare(const char* a, std::size_t aLength, const char* b, std::size_t bLength,
                       VnTextEncoding encoding, unsigned flags);

#endif  // VIET_COLLATE_H
