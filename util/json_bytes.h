#pragma once
#include <string>

// Paths and names are bytes, not always UTF-8. In the node's JSON each byte
// that is not printable ASCII is written as \u00XX, so any path survives the
// trip: the bytes are taken as code points U+0000..U+00FF on the way in and
// given back as those bytes on the way out.

// Each byte as the code point of its value, UTF-8 encoded (for a JSON
// library, which writes U+0080..U+00FF as \u0080..\u00ff).
std::string BytesAsUnicode(const std::string& bytes);
// Back: U+0000..U+00FF as one byte each; a code point above (from a peer
// that writes UTF-8 of its own) keeps its UTF-8 bytes.
std::string UnicodeAsBytes(const std::string& utf8);
