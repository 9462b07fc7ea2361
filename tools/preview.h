// The chat-window preview that lumarix-host writes with --preview: each
// rewritten body in a speech bubble, as the messenger's chat window would show
// it, beside the settings that produced it.
#pragma once

#include <fstream>
#include <string>
#include <string_view>

#include "tools/stand_in_host.h"

namespace lumarix::tools {

// A standalone page, written as the messages come so that none is held: the
// bodies (HTML in the host's code page, inserted as they are) in alternating
// bubbles stamped with `time`, beside the host's settings columns as a table
// of categories with colour swatches and style switches, in the order of the
// settings page.
class PreviewFile {
  public:
    // Creates `path`, replacing it, and writes the page's head; throws
    // std::runtime_error when it cannot be created.
    PreviewFile(const std::string& path, std::string time);
    void AddMessage(std::string_view body);
    // Writes the settings and ends the page; false when any of it was not written.
    bool Finish(const StandInHost& host);

  private:
    std::ofstream out_;
    std::string time_;  // escaped for the page
    std::size_t count_ = 0;
};

}  // namespace lumarix::tools
