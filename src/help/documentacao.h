#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace emitdav::help {

constexpr std::size_t kLinhasDocumentacao = 95;

// The manual's lines, UTF-8.
const std::array<std::string_view, kLinhasDocumentacao>& LinhasDocumentacao();

// The manual as one text, each line ended by "\n".
std::string TextoDocumentacao();

}  // namespace emitdav::help
