// The studio's page files, compiled into the executable at build time.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace kindra::shell {

struct EmbeddedFile {
  std::string_view urlPath;  // "/css/app.css": the file's path below the tree root
  const unsigned char* data;
  std::size_t size;
};

// Every file of the page tree, sorted by path. Generated at build time.
std::span<const EmbeddedFile> embeddedFiles();

}  // namespace kindra::shell
