/*
 * Checks the index file format from single bytes up to a whole new file: header block, nodes,
 * keys, option words and the opening of a file. The header and node cases fill an object, encode
 * it into a 512-byte block, compare chosen bytes with literal values and decode the block again,
 * so that a mistake made alike in both directions still shows. The key cases call free functions
 * for encoding, order and text on literal input. The last two cases work on real files in a
 * temporary directory and need each file closed before its size is looked at or changed.
 */
#include <gtest/gtest.h>

#include <array>
#include <fstream>

#include "index/ndx_header.h"
#include "index/ndx_key.h"
#include "index/ndx_node.h"
#include "index/ndx_test_support.h"

namespace payquill {
namespace {

// An entry is 8 bytes of child and record numbers plus the key, rounded up to a multiple of 4: a
// key of 10 gives 18, so 20. A node holds a 4-byte count, its entries and one last 4-byte child
// pointer, so the keys per node are 504 / entry size rounded down: 504 / 20 gives 25, 504 / 108
// gives 4. Numeric and date keys are 8-byte doubles whatever length is asked for, hence 8 for 'D'
// with 3 and 'F' with 20.
TEST(NdxHeaderTest, DerivedSizes) {
  const struct {
    char letter;
    int keyLength;
    int wantLength, wantEntry, wantKeys, wantCode;
  } kCases[] = {
      {'C', 10, 10, 20, 25, 0},   {'N', 8, 8, 16, 31, 1}, {'D', 3, 8, 16, 31, 1},
      {'C', 100, 100, 108, 4, 0}, {'C', 1, 1, 12, 42, 0}, {'F', 20, 8, 16, 31, 1},
      {'C', 30, 30, 40, 12, 0},
  };
  for (const auto& c : kCases) {
    const NdxHeader h = NewNdxHeader(c.letter, c.keyLength, false, "X");
    EXPECT_EQ(h.keyLength, c.wantLength) << c.letter << c.keyLength;
    EXPECT_EQ(h.entrySize, c.wantEntry) << c.letter << c.keyLength;
    EXPECT_EQ(h.keysPerNode, c.wantKeys) << c.letter << c.keyLength;
    EXPECT_EQ(h.keyTypeCode, c.wantCode) << c.letter << c.keyLength;
    EXPECT_EQ(h.keyTypeLetter(), c.letter);
  }
}

TEST(NdxHeaderTest, EncodesEveryByteOfTheLayout) {
  NdxHeader h = NewNdxHeader('C', 10, true, "UPPER(LAST)");
  // Each byte of the two block numbers differs, so a swapped byte order or a wrong offset cannot
  // pass. Numbers are stored least significant byte first.
  h.rootBlock = 0x04030201;
  h.nextFreeBlock = 0x08070605;
  std::array<std::uint8_t, kNdxBlockSize> b;
  EncodeNdxHeader(h, 0x11223344, "CHECKS.DBF", b);
  const std::uint8_t want[24] = {1,  2, 3,  4, 5, 6, 7,  8, 0, 'C', 0, 0,
                                 10, 0, 25, 0, 0, 0, 20, 0, 0, 0,   0, 1};
  EXPECT_TRUE(std::equal(std::begin(want), std::end(want), b.begin()));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[24])), "UPPER(LAST)");
  EXPECT_EQ(b[24 + 11], 0);
  // The first four bytes are the complement of the record count that follows them: 0x44 becomes
  // 0xBB, 0x33 becomes 0xCC. This pair is what tells a decoder whether the count and the table
  // name can be used.
  const std::uint8_t check[8] = {0xBB, 0xCC, 0xDD, 0xEE, 0x44, 0x33, 0x22, 0x11};
  EXPECT_TRUE(std::equal(std::begin(check), std::end(check), b.begin() + 488));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[496])), "CHECKS.DBF");
  EXPECT_EQ(b[511], 0);
  NdxHeader back;
  ASSERT_TRUE(DecodeNdxHeader(b, &back).ok());
  EXPECT_EQ(back.rootBlock, h.rootBlock);
  EXPECT_EQ(back.nextFreeBlock, h.nextFreeBlock);
  EXPECT_EQ(back.expression, "UPPER(LAST)");
  EXPECT_TRUE(back.checkValid);
  EXPECT_EQ(back.checkRecordCount, 0x11223344);
  EXPECT_EQ(back.checkTableName, "CHECKS.DBF");
  EXPECT_EQ(back.unique, 1);
}

TEST(NdxHeaderTest, BadCheckWordGivesMinusOneAndNoName) {
  NdxHeader h = NewNdxHeader('N', 8, false, "AMOUNT");
  std::array<std::uint8_t, kNdxBlockSize> b;
  EncodeNdxHeader(h, 7, "T.DBF", b);
  // One flipped bit breaks the match between the check word and the count. Decoding still
  // succeeds, because the tree can be read without these fields; only the count and the name are
  // given up.
  b[488] ^= 1;
  NdxHeader back;
  ASSERT_TRUE(DecodeNdxHeader(b, &back).ok());
  EXPECT_FALSE(back.checkValid);
  EXPECT_EQ(back.checkRecordCount, -1);
  EXPECT_EQ(back.checkTableName, "");
}

// A header that is read and written back must not lose bytes this code has no use for. The
// comparison covers the first 24 bytes, which hold all the numeric fields.
TEST(NdxHeaderTest, ForeignBytesEightToElevenAndTwentyAreKept) {
  NdxHeader h = NewNdxHeader('C', 20, false, "UPPER(LAST)");
  std::array<std::uint8_t, kNdxBlockSize> b;
  EncodeNdxHeader(h, 0, "", b);
  // Another program's key count at 8..11 (no type letter) and bytes at 20..22.
  b[8] = 0x2D;
  b[9] = 0x01;
  b[10] = 0;
  b[11] = 0;
  b[20] = 7;
  b[21] = 8;
  b[22] = 9;
  NdxHeader back;
  ASSERT_TRUE(DecodeNdxHeader(b, &back).ok());
  EXPECT_EQ(back.keyKind(), KeyKind::kCharacter);  // type code 0 decides
  std::array<std::uint8_t, kNdxBlockSize> again;
  EncodeNdxHeader(back, 0, "", again);
  EXPECT_TRUE(std::equal(b.begin(), b.begin() + 24, again.begin()));
}

// Byte 9 may hold a type letter, zero or something that is no letter at all. In the last two cases
// 0x2D is not a known letter, so the type code alone decides: 1 is numeric, 0 is character.
TEST(NdxHeaderTest, KeyKindFromLetterOrStandardTypeCode) {
  const struct {
    std::uint8_t letter;
    std::uint16_t code;
    KeyKind want;
  } kCases[] = {{'C', 0, KeyKind::kCharacter}, {'N', 1, KeyKind::kNumeric},
                {'F', 1, KeyKind::kNumeric},   {'D', 1, KeyKind::kNumeric},
                {0, 0, KeyKind::kCharacter},   {0, 1, KeyKind::kNumeric},
                {0x2D, 1, KeyKind::kNumeric},  {0x2D, 0, KeyKind::kCharacter}};
  for (const auto& c : kCases) {
    // Length 8 is valid for both kinds of key, so the letter and the code can be changed without
    // the length getting in the way.
    NdxHeader h = NewNdxHeader(c.code == 0 ? 'C' : 'N', 8, false, "X");
    h.bytes8[1] = c.letter;
    h.keyTypeCode = c.code;
    EXPECT_EQ(h.keyKind(), c.want) << int(c.letter) << " " << c.code;
  }
}

// The base has key length 10, entry size 20 and 25 keys per node, and each case spoils one field.
// An entry of 12 cannot hold 8 + 10 bytes; 26 entries of 20 take 520 bytes, more than a block; a
// numeric key must be 8 long, not 10. Block 0 is the header itself and cannot be the root. The
// encoder writes the spoiled values as they are, and the refusal comes from decoding.
TEST(NdxHeaderTest, RefusesImpossibleAnchors) {
  const auto base = NewNdxHeader('C', 10, false, "X");
  const struct {
    const char* what;
    void (*spoil)(NdxHeader&);
  } kCases[] = {
      {"key length 0", [](NdxHeader& h) { h.keyLength = 0; }},
      {"key length 101", [](NdxHeader& h) { h.keyLength = 101; }},
      {"entry too small", [](NdxHeader& h) { h.entrySize = 12; }},
      {"keys per node too many", [](NdxHeader& h) { h.keysPerNode = 26; }},
      {"keys per node 1", [](NdxHeader& h) { h.keysPerNode = 1; }},
      {"root 0", [](NdxHeader& h) { h.rootBlock = 0; }},
      {"numeric of 10", [](NdxHeader& h) { h.bytes8[1] = 'N'; }},
  };
  for (const auto& c : kCases) {
    NdxHeader h = base;
    c.spoil(h);
    std::array<std::uint8_t, kNdxAnchorSize> a;
    EncodeNdxAnchor(h, a);
    NdxHeader back;
    EXPECT_EQ(DecodeNdxAnchor(a, &back).code, 222) << c.what;
  }
}

TEST(NdxNodeTest, LeafAndInteriorBytes) {
  // Key length 5, entry size 16 (8 + 5 rounded up to a multiple of 4), 31 keys per node.
  const NodeLayout layout{5, 16, 31};
  NdxNode leaf(layout);
  leaf.setCount(2);
  leaf.setRecord(0, 0x0A0B0C0D);
  leaf.setKey(0, test::Bytes("ABCDE"));
  leaf.setRecord(1, 2);
  // Shorter than the key length: the rest of the key is filled with zero bytes, not blanks.
  leaf.setKey(1, test::Bytes("FG"));
  std::array<std::uint8_t, kNdxBlockSize> b;
  leaf.Encode(b);
  const std::uint8_t want[] = {2,   0,   0,   0,                            // count
                               0,   0,   0,   0,   0x0D, 0x0C, 0x0B, 0x0A,  // child, record
                               'A', 'B', 'C', 'D', 'E',  0,    0,    0,     // key + padding
                               0,   0,   0,   0,   2,    0,    0,    0,
                               'F', 'G', 0,   0,   0,    0,    0,    0};
  EXPECT_TRUE(std::equal(std::begin(want), std::end(want), b.begin()));
  EXPECT_TRUE(std::all_of(b.begin() + sizeof(want), b.end(), [](auto x) { return x == 0; }));
  EXPECT_TRUE(leaf.isLeaf());

  NdxNode inner(layout);
  inner.setCount(1);
  inner.setChild(0, 7);
  inner.setKey(0, test::Bytes("MMMMM"));
  inner.setChild(1, 9);
  // The block still holds the leaf's second entry from byte 20 on. The check for zeros from byte
  // 24 below therefore also proves that Encode clears what it does not use.
  inner.Encode(b);
  EXPECT_FALSE(inner.isLeaf());
  EXPECT_EQ(b[4], 7);
  EXPECT_EQ(b[20], 9);  // rightmost pointer at 4 + n * entry size
  EXPECT_TRUE(std::all_of(b.begin() + 24, b.end(), [](auto x) { return x == 0; }));
  NdxNode back(layout);
  ASSERT_TRUE(back.Decode(b).ok());
  // An interior node with one key has two children, one more than its keys; the last child has a
  // pointer but no key.
  EXPECT_EQ(back.slots(), 2u);
  EXPECT_EQ(back.child(1), 9u);
}

// A count of 32 would put the last entry's end at 4 + 32 * 16 = 516, past the block, so Decode has
// to refuse it before any entry is used.
TEST(NdxNodeTest, RefusesCountAboveKeysPerNode) {
  std::array<std::uint8_t, kNdxBlockSize> b{};
  b[0] = 32;
  NdxNode node(NodeLayout{8, 16, 31});
  EXPECT_EQ(node.Decode(b).code, 254);
}

// Letters outside quotes become upper case and blanks and tabs there are dropped; text inside
// quotes stays as it is. Single quotes around a text become double ones, and double quotes within
// it come through unescaped.
TEST(NdxKeyTest, Normalisation) {
  const struct {
    const char* in;
    const char* want;
  } kCases[] = {
      {"upper( last )+first", "UPPER(LAST)+FIRST"},
      {"left(name,5) + 'a b'", "LEFT(NAME,5)+\"a b\""},
      {"A .AND. B", "A.AND.B"},
      {"\tx\t+ \"It's\"", "X+\"It's\""},
      {"'say \"hi\"' + y", "\"say \"hi\"\"+Y"},
  };
  for (const auto& c : kCases) EXPECT_EQ(NormaliseKeyExpression(c.in), c.want) << c.in;
  EXPECT_EQ(KeyMakerMarker(), "USERDEFINEDKEYMAKERWASUSEDTOBUILDTHISINDEX");
}

TEST(NdxKeyTest, DescendingKeyMakerBytes) {
  const std::string k = DescendingKey("AB");
  ASSERT_EQ(k.size(), 2u);
  // Each byte is complemented, 'A' 0x41 to 0xBE and 'B' 0x42 to 0xBD, so that ascending key order
  // runs backwards through the text. The cast matters where char is signed, since 0xBE would
  // otherwise compare as a negative number.
  EXPECT_EQ(static_cast<unsigned char>(k[0]), 0xBE);
  EXPECT_EQ(static_cast<unsigned char>(k[1]), 0xBD);
}

// Character keys compare as unsigned bytes, so 0xE9 comes after 'z', and only up to the given
// length. Numeric keys must compare by value: their bytes are stored lowest first, and 0.0 and
// -0.0 differ in the sign bit yet count as equal.
TEST(NdxKeyTest, OrderOfCharacterAndNumericKeys) {
  EXPECT_LT(CompareKeys(KeyKind::kCharacter, test::Bytes("AB\x80"), test::Bytes("AB\x81"), 3), 0);
  EXPECT_GT(CompareKeys(KeyKind::kCharacter, test::Bytes("\xE9"), test::Bytes("z"), 1), 0);
  EXPECT_EQ(CompareKeys(KeyKind::kCharacter, test::Bytes("ABX"), test::Bytes("ABY"), 2), 0);
  const auto n = [](double v) { return EncodeNumericKey(v); };
  const std::string a = n(-2.5), b = n(-1), c = n(0), d = n(1e9);
  EXPECT_LT(CompareKeys(KeyKind::kNumeric, test::Bytes(a), test::Bytes(b), 8), 0);
  EXPECT_LT(CompareKeys(KeyKind::kNumeric, test::Bytes(b), test::Bytes(c), 8), 0);
  EXPECT_LT(CompareKeys(KeyKind::kNumeric, test::Bytes(c), test::Bytes(d), 8), 0);
  EXPECT_EQ(CompareKeys(KeyKind::kNumeric, test::Bytes(n(0.0)), test::Bytes(n(-0.0)), 8), 0);
  // 1.0 is 3FF0000000000000, stored least significant byte first.
  EXPECT_EQ(n(1.0), std::string("\0\0\0\0\0\0\xF0\x3F", 8));
  EXPECT_EQ(DecodeNumericKey(test::Bytes(n(2451545.0))), 2451545.0);
}

// Neighbours with the same digit count once: in Pfister the f shares the code of P and is dropped.
// An h does not part them, so the s and c of Ashcraft give a single 2, while the vowel in Tymczak
// does, so z and k give two. Short codes are filled with zeros, but an empty name gives four
// blanks.
TEST(NdxKeyTest, SoundexCodes) {
  const struct {
    const char* in;
    const char* want;
  } kCases[] = {{"Robert", "R163"},   {"Rupert", "R163"}, {"Tymczak", "T522"}, {"Pfister", "P236"},
                {"Ashcraft", "A261"}, {"Lee", "L000"},    {"", "    "}};
  for (const auto& c : kCases) EXPECT_EQ(SoundexCode(c.in), c.want) << c.in;
}

// Option words count in either case, but only as whole words after the name: "uniquely" is a name,
// and UNIQUEX stays part of one. The directory goes before relative names only, and .NDX is added
// only where there is no extension.
TEST(NdxKeyTest, FileNamesAndOptionWords) {
  const struct {
    const char* in;
    const char* name;
    bool unique, soundex, descending, noCache;
  } kCases[] = {
      {"last", "/data/last.NDX", false, false, false, false},
      {"last.idx unique", "/data/last.idx", true, false, false, false},
      {"  name Descending SOUNDEX nocache ", "/data/name.NDX", false, true, true, true},
      {"/other/x", "/other/x.NDX", false, false, false, false},
      {"uniquely", "/data/uniquely.NDX", false, false, false, false},
      {"a UNIQUEX", "/data/a UNIQUEX.NDX", false, false, false, false},
  };
  for (const auto& c : kCases) {
    const IndexFileSpec s = ParseIndexFileSpec(c.in, "/data");
    EXPECT_EQ(s.name, c.name) << c.in;
    EXPECT_EQ(s.unique, c.unique) << c.in;
    EXPECT_EQ(s.soundex, c.soundex) << c.in;
    EXPECT_EQ(s.descending, c.descending) << c.in;
    EXPECT_EQ(s.noCache, c.noCache) << c.in;
  }
}

// With 512 bytes only the header is left and the root node it points to is gone. The open must
// fail as a whole, with no file object handed out.
TEST(NdxFileTest, RejectsA512ByteFile) {
  test::TempDir dir;
  const std::string path = dir.File("short.ndx");
  {
    auto f = test::CreateNdx(path, 'C', 10);
    ASSERT_TRUE(f->Close().ok());
  }
  std::filesystem::resize_file(path, 512);
  std::unique_ptr<NdxFile> f;
  const IndexStatus s = NdxFile::Open(platform::Env::Default(), path, {}, &f);
  EXPECT_EQ(s.code, 222);
  EXPECT_EQ(s.message, "Unable to open index: " + path);
  EXPECT_EQ(f, nullptr);
}

TEST(NdxFileTest, NewFileIsHeaderAndOneEmptyLeaf) {
  test::TempDir dir;
  const std::string path = dir.File("new.ndx");
  auto f = test::CreateNdx(path, 'C', 10);
  ASSERT_TRUE(f->Close().ok());
  EXPECT_EQ(std::filesystem::file_size(path), 1024u);
  auto g = test::OpenNdx(path);
  EXPECT_EQ(g->header().rootBlock, 1u);
  EXPECT_EQ(g->header().nextFreeBlock, 2u);
  NdxNode leaf;
  ASSERT_TRUE(g->ReadNode(1, &leaf).ok());
  EXPECT_EQ(leaf.count(), 0u);
  EXPECT_TRUE(leaf.isLeaf());
  // Block 0 is the header and block 2 is the next free one, not yet in the file; neither can be
  // read as a node.
  EXPECT_EQ(g->ReadNode(0, &leaf).code, 254);
  EXPECT_EQ(g->ReadNode(2, &leaf).code, 254);
}

}  // namespace
}  // namespace payquill
