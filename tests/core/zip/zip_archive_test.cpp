/*
 * Tests ZipArchive on packages made by PackageBuilder: reading members whole under a size limit,
 * streaming them in pieces to a sink, finding them by name, and the errors raised for bytes that
 * are no archive, a damaged directory, a damaged member or an encrypted one. Damaged archives are
 * built by patching little-endian fields at the fixed offsets of the ZIP local header, central
 * directory entry and end record. OneMember records where each part of a one-member package
 * starts, so edits that shift bytes also rewrite the directory offset in the end record. Each case
 * builds the bytes, changes them, and only then constructs a ZipArchive from them.
 */
#include "core/zip/zip_archive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "support/package_builder.h"

namespace vellor {
namespace {

using test::PackageBuilder;
using ::testing::ElementsAre;
using ::testing::Optional;
using ::testing::StartsWith;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// The largest limit read accepts, used wherever a test is not about the limit.
constexpr std::size_t noLimit = maxWholePartSize;

// Writes the low 16 bits of value at offset, low byte first as ZIP stores them; higher bits are
// dropped.
void patch16(std::string& bytes, std::size_t offset, std::uint32_t value) {
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>((value >> 8) & 0xFF);
}

// Two 16-bit writes, low half first, so 0x11223344 becomes the bytes 44 33 22 11.
void patch32(std::string& bytes, std::size_t offset, std::uint32_t value) {
  patch16(bytes, offset, value & 0xFFFF);
  patch16(bytes, offset + 2, value >> 16);
}

std::uint32_t read16(const std::string& bytes, std::size_t offset) {
  // Each char goes through unsigned char so that a byte of 0x80 or more does not sign-extend into
  // the upper bits; the bytes 34 12 read as 0x1234.
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + 1])) << 8;
}

std::uint32_t read32(const std::string& bytes, std::size_t offset) {
  return read16(bytes, offset) | read16(bytes, offset + 2) << 16;
}

// Where the parts of a package of one member start, as PackageBuilder lays them out.
struct OneMember {
  std::string bytes;
  std::size_t data = 0;       // the member's compressed data, after its local header
  std::size_t central = 0;    // its directory entry
  std::size_t endRecord = 0;  // the end of central directory record

  OneMember(const std::string& name, const std::string& content)
      : bytes(PackageBuilder().add(name, content, true).build()) {
    // A local header is 30 fixed bytes followed by the name; this assumes PackageBuilder writes no
    // extra field, so for "c.xml" the data start at 35.
    data = 30 + name.size();
    // Offset 18 of the local header holds the compressed size; the directory is taken to follow
    // the single member's data directly, with no data descriptor between them.
    central = data + read32(bytes, 18);
    // The end record is 22 bytes and is taken to carry no comment, so it fills the last 22 bytes.
    endRecord = bytes.size() - 22;
  }
  // Reads the local header's copy, which the patch methods keep equal to the directory's only when
  // patchBoth is used.
  [[nodiscard]] std::uint32_t compressedSize() const { return read32(bytes, 18); }
  // Sets a 32-bit field at the same place of the local header and of the directory entry.
  void patchBoth(std::size_t localField, std::size_t centralField, std::uint32_t value) {
    // The local header starts at offset 0, so localField is absolute while centralField is
    // relative to the directory entry.
    patch32(bytes, localField, value);
    patch32(bytes, central + centralField, value);
  }
  // Inserts bytes before the directory entry, which moves the directory.
  void insertBeforeDirectory(const std::string& inserted) {
    // The inserted bytes land after the data and count as part of it only if the caller also
    // raises the compressed size.
    bytes.insert(central, inserted);
    moveDirectory(central + inserted.size());
  }
  // Keeps the first `size` bytes of the compressed data and drops the rest, headers unchanged.
  void cutData(std::size_t size) {
    // size must not exceed the compressed size, or the count below wraps around; the headers keep
    // declaring the old size.
    bytes.erase(data + size, central - data - size);
    moveDirectory(data + size);
  }
  // Moves the directory (and what follows it) to `to`, after bytes were inserted or removed before it.
  void moveDirectory(std::size_t to) {
    // Shifts the end record by the same distance the directory moved, so it must run before
    // central is overwritten.
    endRecord = endRecord + to - central;
    central = to;
    // Offset 16 of the end record holds the directory's offset; the directory size at offset 12
    // does not change here.
    patch32(bytes, endRecord + 16, static_cast<std::uint32_t>(central));
  }

  // Appends an extra field to the directory entry.
  void addDirectoryExtra(const std::string& extra) {
    // Directory entry offsets 28 and 30 hold the name and extra lengths; the entry's fixed part is
    // 46 bytes, so the new field goes after the name and any existing extra.
    const std::size_t nameSize = read16(bytes, central + 28);
    bytes.insert(central + 46 + nameSize + read16(bytes, central + 30), extra);
    patch16(bytes, central + 30, read16(bytes, central + 30) + static_cast<std::uint32_t>(extra.size()));
    // The insertion lies inside the directory, so the directory offset stays put while the end
    // record moves and the directory size grows by the extra's length.
    endRecord += extra.size();
    patch32(bytes, endRecord + 12, read32(bytes, endRecord + 12) + static_cast<std::uint32_t>(extra.size()));
  }
};

std::string littleEndian(std::uint64_t value, std::size_t size) {
  std::string out;
  // Lowest byte first: littleEndian(0x0102, 4) gives 02 01 00 00.
  for (std::size_t i = 0; i < size; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  return out;
}

// Offset of the first central directory entry.
std::size_t centralEntry(const std::string& bytes) { return bytes.find("PK\x01\x02"); }

// Produces cell-like lines with varying numbers until the text reaches size, then truncates it,
// possibly mid-line, to exactly size bytes.
std::string bigText(std::size_t size) {
  std::string text;
  text.reserve(size);
  for (std::size_t i = 0; text.size() < size; ++i) {
    text += "<c r=\"A" + std::to_string(i) + "\"><v>" + std::to_string(i * 7919 % 100003) + "</v></c>\n";
  }
  text.resize(size);
  return text;
}

TEST(ZipArchive, readsStoredAndDeflatedMembersWhole) {
  const std::string big = bigText(300'000);
  // Mixes stored and deflated members, a CRLF that must come back unchanged, an empty member and
  // one large enough to span many inflate rounds.
  const ZipArchive archive(PackageBuilder()
                               .add("mimetype", "application/vnd.oasis.opendocument.spreadsheet")
                               .add("content.xml", "<a>\r\nx</a>", true)
                               .add("big.xml", big, true)
                               .add("empty", "")
                               .build());
  EXPECT_THAT(archive.read("mimetype", noLimit),
              Optional(StrEq("application/vnd.oasis.opendocument.spreadsheet")));
  EXPECT_THAT(archive.read("content.xml", noLimit), Optional(StrEq("<a>\r\nx</a>")));
  EXPECT_THAT(archive.read("empty", noLimit), Optional(StrEq("")));
  EXPECT_EQ(archive.read("big.xml", noLimit), big);
}

TEST(ZipArchive, findsMembersByExactNameWithBackslashAsSlashAndTheLaterOfTwo) {
  const ZipArchive archive(PackageBuilder()
                               .add("xl\\workbook.xml", "backslash")
                               .add("dup.xml", "first")
                               .add("Case.xml", "upper")
                               .add("dup.xml", "second", true)
                               .build());
  struct Case {
    const char* rule;
    const char* name;
    std::optional<std::string> content;
  };
  // Each rule is checked three ways below: contains, read and stream must agree on whether the
  // member exists and on its content.
  const Case cases[] = {
      {"a backslash in a stored name reads as a slash", "xl/workbook.xml", "backslash"},
      {"the stored backslash itself is not a name", "xl\\workbook.xml", std::nullopt},
      {"of two members with one name the later is found", "dup.xml", "second"},
      {"names are case-sensitive", "case.xml", std::nullopt},
      {"the exact case is found", "Case.xml", "upper"},
      {"a missing member gives nothing", "missing.xml", std::nullopt},
      {"a name prefix is no member", "dup", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(archive.contains(c.name), c.content.has_value());
    EXPECT_EQ(archive.read(c.name, noLimit), c.content);
    std::string streamed;
    // For a missing member stream returns false, and the sink is expected never to run, leaving
    // streamed empty.
    EXPECT_EQ(archive.stream(c.name, [&](std::string_view piece) { streamed += piece; }),
              c.content.has_value());
    EXPECT_EQ(streamed, c.content.value_or(""));
  }
}

TEST(ZipArchive, streamsInBoundedPieces) {
  const std::string big = bigText(1'000'000);
  const ZipArchive archive(PackageBuilder().add("sheet.xml", big, true).add("stored.xml", big).build());
  for (const char* name : {"sheet.xml", "stored.xml"}) {
    SCOPED_TRACE(name);
    std::string streamed;
    std::size_t pieces = 0;
    std::size_t largest = 0;
    ASSERT_TRUE(archive.stream(name, [&](std::string_view piece) {
      streamed += piece;
      ++pieces;
      largest = std::max(largest, piece.size());
    }));
    EXPECT_EQ(streamed, big);
    EXPECT_GT(pieces, 1u);
    // Both the deflated and the stored member of 1,000,000 bytes arrive in more than one piece,
    // none larger than 64 KiB.
    EXPECT_LE(largest, 64u * 1024);
  }
}

// Members of several MiB are inflated on a second thread while the sink reads: the same pieces in
// the same order, and a failure on either side ends the call with that failure.
TEST(ZipArchive, streamsLargeMembersInOrderAndEndsOnAFailureOfEitherSide) {
  const std::string big = bigText(6'000'000);
  std::string bytes = PackageBuilder().add("sheet.xml", big, true).add("stored.xml", big).build();
  const ZipArchive archive(bytes);
  for (const char* name : {"sheet.xml", "stored.xml"}) {
    SCOPED_TRACE(name);
    std::string streamed;
    std::size_t largest = 0;
    ASSERT_TRUE(archive.stream(name, [&](std::string_view piece) {
      streamed += piece;
      largest = std::max(largest, piece.size());
    }));
    EXPECT_TRUE(streamed == big);
    // Larger members may come in larger pieces, up to 256 KiB.
    EXPECT_LE(largest, 256u * 1024);

    std::size_t pieces = 0;
    EXPECT_THAT(
        [&] {
          archive.stream(name, [&](std::string_view) {
            // The exception from the sink on its third call must pass out of stream unchanged, and
            // no fourth piece may be delivered.
            if (++pieces == 3) throw XmlError("stop here");
          });
        },
        ThrowsMessage<XmlError>(StrEq("stop here")));
    EXPECT_EQ(pieces, 3u);
  }

  // The stored member's checksum no longer matches: every piece arrives, then the error.
  const std::size_t stored = bytes.find("stored.xml");
  // Flips the lowest bit of the CRC of stored.xml only, at offset 14 of its local header and
  // offset 16 of its directory entry, so both copies agree.
  for (std::size_t at = 0; (at = bytes.find("PK", at)) != std::string::npos; at += 2) {
    if (bytes.compare(at, 4, "PK\x03\x04") == 0 && bytes.compare(at + 30, 10, "stored.xml") == 0) {
      bytes[at + 14] = static_cast<char>(bytes[at + 14] ^ 1);
    } else if (bytes.compare(at, 4, "PK\x01\x02") == 0 && bytes.compare(at + 46, 10, "stored.xml") == 0) {
      bytes[at + 16] = static_cast<char>(bytes[at + 16] ^ 1);
    }
  }
  ASSERT_NE(stored, std::string::npos);
  const ZipArchive damaged(bytes);
  std::size_t received = 0;
  EXPECT_THAT(
      [&] { damaged.stream("stored.xml", [&](std::string_view piece) { received += piece.size(); }); },
      ThrowsMessage<FormatError>(StrEq("damaged archive: checksum mismatch in 'stored.xml'")));
  // The checksum is compared only after the last piece, so all of the member's bytes reach the
  // sink first.
  EXPECT_EQ(received, big.size());
}

TEST(ZipArchive, refusesContentBeyondTheLimit) {
  // The ten bytes deflated; offset 22 of the local header and offset 24 of the directory entry
  // hold the uncompressed size.
  std::string lying = PackageBuilder().add("lying.xml", "0123456789", true).build();
  // Declared uncompressed size 3 in both headers, while the data inflate to ten bytes.
  patch32(lying, 22, 3);
  patch32(lying, centralEntry(lying) + 24, 3);
  const ZipArchive archive(
      PackageBuilder().add("stored.xml", "0123456789").add("deflated.xml", "0123456789", true).build());
  const ZipArchive lyingArchive(lying);

  // The limit is inclusive: ten bytes pass a limit of 10 and fail one of 9, stored or deflated.
  EXPECT_THAT(archive.read("stored.xml", 10), Optional(StrEq("0123456789")));
  EXPECT_THAT(archive.read("deflated.xml", 10), Optional(StrEq("0123456789")));
  EXPECT_THAT([&] { (void)archive.read("stored.xml", 9); },
              ThrowsMessage<RangeError>(StrEq("part 'stored.xml' is larger than the limit of 9 bytes")));
  EXPECT_THAT([&] { (void)archive.read("deflated.xml", 9); },
              ThrowsMessage<RangeError>(StrEq("part 'deflated.xml' is larger than the limit of 9 bytes")));
  // The declared size of 3 is within the limit of 5, so the refusal here must come from the
  // inflated output itself growing past it.
  EXPECT_THAT([&] { (void)lyingArchive.read("lying.xml", 5); },
              ThrowsMessage<RangeError>(StrEq("part 'lying.xml' is larger than the limit of 5 bytes")));
}

TEST(ZipArchive, bytesThatAreNoZipAreAFormatError) {
  std::string truncated = PackageBuilder().add("a.xml", "<a/>").build();
  // Dropping the last 10 bytes cuts into the 22-byte end record, so none is found.
  truncated.resize(truncated.size() - 10);
  struct Case {
    const char* rule;
    std::string bytes;
  };
  const Case cases[] = {
      {"plain text", "hello, world"},
      {"no bytes at all", ""},
      {"a package cut short before its end record", truncated},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_THAT([&] { ZipArchive archive(c.bytes); }, ThrowsMessage<FormatError>(StrEq("Not a zip archive")));
  }
}

TEST(ZipArchive, damagedDirectoryIsAFormatError) {
  std::string badSignature = PackageBuilder().add("a.xml", "<a/>").add("b.xml", "<b/>").build();
  // Breaks the signature of the first directory entry.
  badSignature[centralEntry(badSignature) + 2] = 'X';
  std::string badOffset = PackageBuilder().add("a.xml", "<a/>").build();
  // The directory's offset in the end record points past the directory.
  patch32(badOffset, badOffset.size() - 6, static_cast<std::uint32_t>(badOffset.size()));

  EXPECT_THAT([&] { ZipArchive archive(badSignature); },
              ThrowsMessage<FormatError>(StrEq("Not a zip archive")));
  // The directory offset sits 6 bytes before the end, at offset 16 of the 22-byte end record; it
  // is set to the archive's size.
  EXPECT_THAT([&] { ZipArchive archive(badOffset); },
              ThrowsMessage<FormatError>(StrEq("Zip archive inconsistent")));
}

TEST(ZipArchive, damagedMemberIsAFormatErrorWhenRead) {
  std::string badChecksum = PackageBuilder().add("a.xml", "<a>text</a>").add("b.xml", "<b/>", true).build();
  // Flips the lowest bit of each member's CRC in both its local header and its directory entry.
  for (std::size_t at = 0; (at = badChecksum.find("PK", at)) != std::string::npos; at += 2) {
    if (badChecksum.compare(at, 4, "PK\x03\x04") == 0) {
      badChecksum[at + 14] = static_cast<char>(badChecksum[at + 14] ^ 1);
    } else if (badChecksum.compare(at, 4, "PK\x01\x02") == 0) {
      badChecksum[at + 16] = static_cast<char>(badChecksum[at + 16] ^ 1);
    }
  }
  std::string badData = PackageBuilder().add("c.xml", std::string(1000, 'x'), true).build();
  // The data of c.xml start at 35, so these are the sixth and seventh bytes of its deflate stream.
  badData[40] = '\xFF';
  badData[41] = '\xFF';
  const ZipArchive checksumArchive(badChecksum);
  const ZipArchive dataArchive(badData);

  for (const char* name : {"a.xml", "b.xml"}) {
    SCOPED_TRACE(name);
    const std::string message = std::string("damaged archive: checksum mismatch in '") + name + "'";
    EXPECT_THAT([&] { (void)checksumArchive.read(name, noLimit); },
                ThrowsMessage<FormatError>(StrEq(message)));
    EXPECT_THAT([&] { checksumArchive.stream(name, [](std::string_view) {}); },
                ThrowsMessage<FormatError>(StrEq(message)));
  }
  EXPECT_THAT([&] { (void)dataArchive.read("c.xml", noLimit); },
              ThrowsMessage<FormatError>(StartsWith("cannot read 'c.xml': ")));
}

// Damaged or unusual DEFLATE members: each reads to its content or fails with the same text,
// whole or streamed.
TEST(ZipArchive, damagedDeflatedMembersFailWithTheirTexts) {
  const std::string content = bigText(20'000);
  struct Case {
    const char* rule;
    std::function<void(OneMember&)> change;
    // The content read, or else the message of the FormatError.
    std::optional<std::string> content;
    std::string message;
  };
  const Case cases[] = {
      {"an intact member", [](OneMember&) {}, content, ""},
      {"a block of the reserved type",
       [](OneMember& m) { m.bytes[m.data] = static_cast<char>(m.bytes[m.data] | 0x06); }, std::nullopt,
       "cannot read 'c.xml': Zlib error: data error"},
      {"a damaged byte inside the data",
       [](OneMember& m) { m.bytes[m.data + m.compressedSize() / 2] ^= 0x5A; }, std::nullopt,
       "cannot read 'c.xml': Zlib error: data error"},
      {"the data cut short by a compressed size too small",
       [](OneMember& m) { m.patchBoth(18, 20, m.compressedSize() / 2); }, std::nullopt,
       "damaged archive: checksum mismatch in 'c.xml'"},
      {"a compressed size past the end of the archive",
       [](OneMember& m) { m.patchBoth(18, 20, static_cast<std::uint32_t>(m.bytes.size() * 2)); }, content,
       ""},
      {"a compressed size past the end of the archive, the data cut short",
       [](OneMember& m) {
         m.cutData(m.compressedSize() / 2);
         m.patchBoth(18, 20, static_cast<std::uint32_t>(m.bytes.size() * 2));
       },
       std::nullopt, "cannot read 'c.xml': Zlib error: data error"},
      {"bytes after the end of the stream inside the compressed size",
       [](OneMember& m) {
         // The eight bytes follow the end of the deflate stream inside the widened compressed size
         // and are not expected to be read as content.
         m.insertBeforeDirectory("garbage!");
         m.patchBoth(18, 20, m.compressedSize() + 8);
       },
       content, ""},
      // The checksum guards an inflated member; its declared size is only a hint.
      {"an uncompressed size in the directory that is too large",
       [](OneMember& m) { patch32(m.bytes, m.central + 24, 30'000); }, content, ""},
      {"an uncompressed size in the directory that is too small",
       [](OneMember& m) { patch32(m.bytes, m.central + 24, 100); }, content, ""},
      {"a compressed size of zero", [](OneMember& m) { m.patchBoth(18, 20, 0); }, std::string(), ""},
      {"a local header whose extra length moves the data", [](OneMember& m) { patch16(m.bytes, 28, 1); },
       std::nullopt, "cannot read 'c.xml': Zlib error: data error"},
      {"a local header whose extra length runs past the archive",
       [](OneMember& m) { patch16(m.bytes, 28, 0xFFFF); }, std::nullopt,
       "cannot read 'c.xml': Invalid argument"},
      {"a local header offset past the end of the archive",
       [](OneMember& m) {
         patch32(m.bytes, m.central + 42, static_cast<std::uint32_t>(m.bytes.size() + 100));
       },
       std::nullopt, "cannot read 'c.xml': Invalid argument"},
      {"a local header offset at the last bytes of the archive",
       [](OneMember& m) {
         patch32(m.bytes, m.central + 42, static_cast<std::uint32_t>(m.bytes.size() - 10));
       },
       std::nullopt, "cannot read 'c.xml': Invalid argument"},
      {"a local header offset inside the data", [](OneMember& m) { patch32(m.bytes, m.central + 42, 40); },
       std::nullopt, "cannot read 'c.xml': Invalid argument"},
      {"sizes and checksum in a data descriptor after the data",
       [](OneMember& m) {
         // The 12 bytes at offset 14 of the local header are CRC, compressed size and uncompressed
         // size in descriptor order, behind the descriptor signature.
         const std::string descriptor = "PK\x07\x08" + m.bytes.substr(14, 12);
         // 0x0808 sets flag bit 3, which places the sizes and CRC in the descriptor, and bit 11;
         // the local copies are then zeroed while the directory keeps its values.
         patch16(m.bytes, 6, 0x0808);
         patch16(m.bytes, m.central + 8, 0x0808);
         for (std::size_t field : {14u, 18u, 22u}) patch32(m.bytes, field, 0);
         m.insertBeforeDirectory(descriptor);
       },
       content, ""},
      {"sizes and offset in a zip64 extra field of the directory",
       [](OneMember& m) {
         const std::uint32_t compressed = m.compressedSize();
         // 0xFFFFFFFF in the directory's compressed size, uncompressed size and local header
         // offset sends the reader to the zip64 extra field.
         patch32(m.bytes, m.central + 20, 0xFFFFFFFF);
         patch32(m.bytes, m.central + 24, 0xFFFFFFFF);
         patch32(m.bytes, m.central + 42, 0xFFFFFFFF);
         // Extra field id 1 with 24 bytes of data: uncompressed size, compressed size, then local
         // header offset, each 8 bytes.
         m.addDirectoryExtra(std::string("\x01\x00\x18\x00", 4) + littleEndian(20'000, 8) +
                             littleEndian(compressed, 8) + littleEndian(0, 8));
       },
       content, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    // Each case starts from a fresh package, so no change carries over to the next.
    OneMember member("c.xml", content);
    c.change(member);
    const ZipArchive archive(member.bytes);
    if (c.content) {
      EXPECT_EQ(archive.read("c.xml", noLimit), c.content);
      std::string streamed;
      archive.stream("c.xml", [&](std::string_view piece) { streamed += piece; });
      EXPECT_EQ(streamed, *c.content);
    } else {
      EXPECT_THAT([&] { (void)archive.read("c.xml", noLimit); },
                  ThrowsMessage<FormatError>(StrEq(c.message)));
      EXPECT_THAT([&] { archive.stream("c.xml", [](std::string_view) {}); },
                  ThrowsMessage<FormatError>(StrEq(c.message)));
    }
  }
}

// A large member damaged near its end: the pieces before the damage arrive, then its error; read
// whole, the limit is passed before the damage is reached.
TEST(ZipArchive, largeMemberDamagedNearItsEndFailsAfterItsFirstPieces) {
  const std::string big = bigText(6'000'000);
  OneMember member("sheet.xml", big);
  // Overwrites 64 bytes three quarters of the way into the compressed data with 0xFF.
  member.bytes.replace(member.data + member.compressedSize() * 3 / 4, 64, 64, '\xFF');
  const std::string message = "cannot read 'sheet.xml': Zlib error: data error";
  const ZipArchive archive(member.bytes);
  std::string received;
  EXPECT_THAT([&] { archive.stream("sheet.xml", [&](std::string_view piece) { received += piece; }); },
              ThrowsMessage<FormatError>(StrEq(message)));
  // More than the first half of the content arrives, matching it byte for byte, before the error.
  EXPECT_GT(received.size(), big.size() / 2);
  EXPECT_TRUE(big.compare(0, big.size() / 2, received, 0, big.size() / 2) == 0);
  EXPECT_THAT([&] { (void)archive.read("sheet.xml", noLimit); }, ThrowsMessage<FormatError>(StrEq(message)));

  // The directory declares 1,000,000 bytes, within a limit of 2,000,000.
  patch32(member.bytes, member.central + 24, 1'000'000);
  const ZipArchive lying(member.bytes);
  // The output grows past 2,000,000 bytes before the damage is reached, so read fails with
  // RangeError rather than the data error.
  EXPECT_THAT([&] { (void)lying.read("sheet.xml", 2'000'000); },
              ThrowsMessage<RangeError>(StrEq("part 'sheet.xml' is larger than the limit of 2000000 bytes")));
}

TEST(ZipArchive, encryptedMemberIsRefused) {
  std::string bytes = PackageBuilder().add("a.xml", "<a/>").build();
  // 0x0801 sets flag bit 0, marking the member encrypted, along with bit 11, in both headers.
  patch16(bytes, 6, 0x0801);
  patch16(bytes, centralEntry(bytes) + 8, 0x0801);
  const ZipArchive archive(bytes);
  // An encrypted member is still listed; only reading its content is refused.
  EXPECT_TRUE(archive.contains("a.xml"));
  EXPECT_THAT([&] { (void)archive.read("a.xml", noLimit); },
              ThrowsMessage<UnsupportedError>(StrEq("cannot read encrypted member 'a.xml'")));
}

}  // namespace
}  // namespace vellor
