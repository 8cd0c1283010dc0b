#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vellor {

// Largest text node, CDATA section or single piece of markup a parser accepts (RangeError beyond).
constexpr std::size_t maxXmlTextSize = 64u * 1024 * 1024;

// The attributes of one start tag, by qualified name as written.
class XmlAttributes {
 public:
  explicit XmlAttributes(const char** pairs) : _pairs(pairs) {}
  [[nodiscard]] std::optional<std::string_view> get(std::string_view qualifiedName) const;
  [[nodiscard]] std::size_t size() const;
  [[nodiscard]] std::string_view name(std::size_t i) const { return _pairs[2 * i]; }
  [[nodiscard]] std::string_view value(std::size_t i) const { return _pairs[2 * i + 1]; }

 private:
  const char** _pairs;
};

// Receives the events of a streamed XML document. Names are qualified names as written (no
// namespace processing). Character data of one text node arrives in one call, references resolved.
class XmlEventHandler {
 public:
  virtual ~XmlEventHandler() = default;
  virtual void startElement(std::string_view name, const XmlAttributes& attributes) = 0;
  virtual void endElement(std::string_view name) = 0;
  virtual void text(std::string_view /*text*/) {}
  virtual void cdata(std::string_view /*text*/) {}
  virtual void comment(std::string_view /*text*/) {}
  virtual void processingInstruction(std::string_view /*target*/, std::string_view /*data*/) {}
};

// Strict, streaming XML parser (expat): checks UTF-8 strictly (DecodingError), drops a leading
// byte-order mark, enforces well-formedness (XmlError) and refuses entity declarations.
class XmlStreamParser {
 public:
  XmlStreamParser(XmlEventHandler& handler, std::string partName);
  ~XmlStreamParser();
  XmlStreamParser(const XmlStreamParser&) = delete;
  XmlStreamParser& operator=(const XmlStreamParser&) = delete;

  void feed(std::string_view bytes);
  // Ends the document; throws XmlError when it is incomplete.
  void finish();

 private:
  struct State;
  std::unique_ptr<State> _state;
};

// Parses a whole document held in memory.
void parseXml(std::string_view bytes, XmlEventHandler& handler, std::string partName);

}  // namespace vellor
