// The streaming XML parser over a handler known at compile time.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/xml/impl/utf16_transcoder.h"
#include "core/xml/impl/xml_engine.h"
#include "core/xml/xml_name.h"
#include "core/xml/xml_stream.h"
#include "core/xml/xml_tokenizer.h"

namespace vellor {

namespace xml_impl {

// Resolves the tokenizer's names to their namespaces and numbers and hands the events on. An
// element's name is resolved at its start tag (once per distinct name while the bindings stay, see
// XmlNamespaceScope) and given back at its end tag.
template <typename Handler>
class NamespaceResolver {
 public:
  NamespaceResolver(Handler& handler, XmlVocabulary vocabulary) : _handler(handler), _scope(vocabulary) {}

  void startElement(std::string_view name, std::span<const XmlAttribute> attributes) {
    const XmlName resolved = _scope.enter(name, attributes);
    _handler.startElement(resolved, XmlAttributes(attributes, _scope));
  }
  void endElement(std::string_view name) { _handler.endElement(_scope.leave(name)); }
  void text(std::string_view text) { _handler.text(text); }
  void cdata(std::string_view text) { _handler.cdata(text); }
  void comment(std::string_view text) { _handler.comment(text); }
  void processingInstruction(std::string_view target, std::string_view data) {
    _handler.processingInstruction(target, data);
  }

 private:
  Handler& _handler;
  XmlNamespaceScope _scope;
};

}  // namespace xml_impl

// XmlStreamParser over a Handler with the members of XmlEventHandler, called directly: a decoder
// whose handler is a final class pays no virtual call per event. Reads exactly as XmlStreamParser
// does (which is this reader over XmlEventHandler).
template <typename Handler>
class XmlStreamReader {
 public:
  XmlStreamReader(Handler& handler, std::string partName, XmlVocabulary vocabulary = {})
      : _partName(partName), _resolver(handler, vocabulary), _tokenizer(_resolver, std::move(partName)) {}
  XmlStreamReader(const XmlStreamReader&) = delete;
  XmlStreamReader& operator=(const XmlStreamReader&) = delete;

  void feed(std::string_view bytes) {
    if (_decided) {
      _pass(bytes, false);
      return;
    }
    if (_head.empty() && bytes.size() >= 2) {
      _decide(bytes);
      _pass(bytes, true);
      return;
    }
    _head.append(bytes);
    if (_head.size() < 2) return;
    const std::string head = std::move(_head);
    _head.clear();
    _decide(head);
    _pass(head, true);
  }

  // Ends the document; throws XmlError when it is incomplete.
  void finish() {
    if (!_decided) {
      const std::string head = std::move(_head);
      _head.clear();
      _decide(head);
      if (!head.empty()) _pass(head, true);
    }
    if (_transcoder) _transcoder->finish();
    _tokenizer.finish();
  }

 private:
  std::string _partName;
  xml_impl::NamespaceResolver<Handler> _resolver;
  xml_impl::XmlEngine<xml_impl::NamespaceResolver<Handler>> _tokenizer;
  bool _decided = false;
  std::string _head;  // the first byte while the byte-order mark is undecided
  std::unique_ptr<xml_impl::Utf16Transcoder> _transcoder;
  std::size_t _markSize = 0;  // bytes of the byte-order mark to skip
  std::string _transcoded;

  // UTF-8 unless the document begins with a UTF-16 byte-order mark, or with "<" as a UTF-16 code
  // unit (some writers leave the mark out; no UTF-8 document begins with a NUL byte): then the
  // rest is handed on as UTF-8.
  void _decide(std::string_view first) {
    static constexpr std::string_view littleEndianMark = "\xFF\xFE";
    static constexpr std::string_view bigEndianMark = "\xFE\xFF";
    _decided = true;
    const std::string_view start = first.substr(0, 2);
    if (start == littleEndianMark || start == bigEndianMark) {
      _transcoder = std::make_unique<xml_impl::Utf16Transcoder>(_partName, start == bigEndianMark);
      _markSize = 2;
    } else if (start == std::string_view("<\0", 2) || start == std::string_view("\0<", 2)) {
      _transcoder = std::make_unique<xml_impl::Utf16Transcoder>(_partName, start[0] == '\0');
    }
  }

  void _pass(std::string_view bytes, bool first) {
    if (!_transcoder) {
      _tokenizer.feed(bytes);
      return;
    }
    if (first) bytes.remove_prefix(_markSize);
    _transcoder->feed(bytes, _transcoded);
    if (!_transcoded.empty()) _tokenizer.feed(_transcoded);
  }
};

}  // namespace vellor
