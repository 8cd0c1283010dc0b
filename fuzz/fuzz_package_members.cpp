// Workbook decoding where the ZIP layer stays valid and the members' XML is mutated. The input is a
// list of members, each [name length: 1 byte][name][content length: 2 bytes, little endian][content];
// the custom mutator changes one member's content (or swaps its name for a known part name) and
// keeps the list well-formed, so mutations reach the XML readers instead of the ZIP reader.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/errors.h"
#include "spreadsheet/decoder/spreadsheet_decoder.h"
#include "support/package_builder.h"

// libFuzzer's own byte mutator, which the custom mutator applies to a single member's content.
extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

// One entry of the input list; `name` becomes the part's path in the package built for decoding.
struct Member {
  std::string name;
  std::string content;
};

// Reads entries until the bytes run out. A name whose length plus the two-byte length field passes
// the end stops the list, and content shorter than its declared length is kept as far as it goes.
// For example, 03 'a' 'b' 'c' 05 00 'x' 'y' gives name "abc" with content "xy".
std::vector<Member> parseMembers(const std::uint8_t* data, std::size_t size) {
  std::vector<Member> members;
  std::size_t pos = 0;
  while (pos < size) {
    const std::size_t nameLength = data[pos++];
    if (pos + nameLength + 2 > size) break;
    Member member;
    member.name.assign(reinterpret_cast<const char*>(data + pos), nameLength);
    pos += nameLength;
    const std::size_t contentLength = data[pos] | (static_cast<std::size_t>(data[pos + 1]) << 8);
    pos += 2;
    const std::size_t available = std::min(contentLength, size - pos);
    member.content.assign(reinterpret_cast<const char*>(data + pos), available);
    pos += available;
    members.push_back(std::move(member));
  }
  return members;
}

// Inverse of parseMembers. Names are cut to 255 bytes and contents to 65535 so their lengths fit
// the one- and two-byte fields.
std::string serialise(const std::vector<Member>& members) {
  std::string out;
  for (const Member& member : members) {
    const std::size_t nameLength = std::min<std::size_t>(member.name.size(), 255);
    const std::size_t contentLength = std::min<std::size_t>(member.content.size(), 65535);
    out.push_back(static_cast<char>(nameLength));
    out.append(member.name, 0, nameLength);
    out.push_back(static_cast<char>(contentLength & 0xFF));
    out.push_back(static_cast<char>(contentLength >> 8));
    out.append(member.content, 0, contentLength);
  }
  return out;
}

// Names a renamed member can take, covering the parts of both an xlsx and an ods package.
const char* const partNames[] = {
    "mimetype",           "content.xml",          "xl/workbook.xml",          "xl/_rels/workbook.xml.rels",
    "xl/styles.xml",      "xl/sharedStrings.xml", "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml",
    "[Content_Types].xml"};

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed) {
  std::vector<Member> members = parseMembers(data, size);
  // An input that yields no members gets one, so there is always a member to change.
  if (members.empty()) members.push_back({"xl/workbook.xml", "<workbook/>"});
  Member& member = members[seed % members.size()];
  // One seed in sixteen (bits 8 to 11 all zero) renames the member instead of mutating its
  // content; bits 12 and up pick the name.
  if ((seed >> 8) % 16 == 0) {
    member.name = partNames[(seed >> 12) % (sizeof(partNames) / sizeof(partNames[0]))];
  } else {
    std::string content = member.content;
    // Twice the content plus 64, capped so the result still fits the length field; a 10-byte
    // content gets room for 84.
    const std::size_t room = std::min<std::size_t>(65535, content.size() * 2 + 64);
    content.resize(room);
    const std::size_t newSize =
        LLVMFuzzerMutate(reinterpret_cast<std::uint8_t*>(content.data()), member.content.size(), room);
    content.resize(newSize);
    member.content = std::move(content);
  }
  const std::string out = serialise(members);
  // When the list no longer fits in maxSize, the input stays as it was, at its old size.
  if (out.size() > maxSize) return size;
  std::memcpy(data, out.data(), out.size());
  return out.size();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vellor::test::PackageBuilder builder;
  // Only vellor::Error is expected from decoding; any other exception or crash is a finding.
  for (Member& member : parseMembers(data, size)) builder.add(member.name, std::move(member.content));
  try {
    (void)vellor::SpreadsheetDecoder::decodeBytes(builder.build());
  } catch (const vellor::Error&) {
  }
  return 0;
}
