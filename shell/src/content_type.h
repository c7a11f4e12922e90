// Media types for the files the studio serves.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kindra::shell {

// The extension of a URL path or file name, lower-cased, with its dot:
// "/a/P.ICC" -> ".icc". Scans back from the end; a '/' or '\' met before any
// '.' means there is none ("/a.b/c" -> nullopt).
std::optional<std::string> pathExtension(std::string_view path);

// The studio's media-type table, keyed by lower-case extension with its dot.
std::optional<std::string_view> typeForExtension(std::string_view extension);

// Type of a request, decided by its URL path alone through the table above.
std::optional<std::string_view> typeForUrlPath(std::string_view urlPath);

// Type of a served file by its name: the table plus a few common extras.
std::optional<std::string_view> typeForFileName(std::string_view fileName);

// Type guessed from a file's first bytes.
std::string_view sniffType(const unsigned char* data, std::size_t size);

}  // namespace kindra::shell
