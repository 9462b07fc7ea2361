// Cuts the Delphi source of one block into tokens in the module-wide queue.
#pragma once

#include <string_view>

namespace lumarix {

// Appends the tokens of blockText to tokenQueue in source order; their
// lengths add up to the block's. No input is an error.
void LexBlock(std::string_view blockText);

}  // namespace lumarix
