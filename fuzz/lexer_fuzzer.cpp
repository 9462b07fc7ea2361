// Any bytes as the inner text of one block. The tokens must rebuild the text
// exactly, only Operator tokens may be empty, and the token list must equal
// that of a literal transcription of the lexing steps over plain linear table
// searches.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tests/reference_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumarix;
    using lumarix::fuzz::Require;
    const std::string_view block(reinterpret_cast<const char*>(data), size);
    const std::vector<reference::LexedToken> tokens = reference::Lex(block);

    std::string rebuilt;
    for (const reference::LexedToken& token : tokens) {
        Require(!token.text.empty() || token.kind == TokenKind::Operator,
                "only Operator tokens may be empty");
        rebuilt += token.text;
    }
    Require(rebuilt == block, "token texts rebuild the block exactly");
    Require(tokens == reference::ReferenceLexer(block).Run(),
            "tokens equal the literal lexing steps");
    return 0;
}
