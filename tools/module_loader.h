// The plug-in module as the messenger meets it: loaded at run time, its
// exported entry point found by name, and its Windows resources read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/records.h"

namespace lumarix::tools {

using EntryPoint = std::intptr_t(LX_STDCALL*)(HostCall* call);

class LoadedModule {
  public:
    // Null with `error` set when the module or its entry point cannot be found.
    static std::unique_ptr<LoadedModule> Load(const std::string& path, std::string& error);
    // Takes an open module and its entry point; Load makes them.
    LoadedModule(void* handle, EntryPoint entry) : handle_(handle), entry_(entry) {}
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    EntryPoint Entry() const noexcept { return entry_; }

  private:
    void* handle_;
    EntryPoint entry_;
};

// The module's file name beside the running executable.
std::string DefaultModulePath(const char* argv0);

// The lines --info adds about the module's resources, read through the Win32
// API (tools/module_info.cpp): file and product version, translation,
// InternalName, OriginalFilename and Comments (the source commit), and icon
// 100's stored images and the image LoadImage makes at 16 x 16; a line saying
// what is missing where a resource cannot be read, or, on Linux, that the
// module has none.
std::string DescribeModuleResources(const std::string& modulePath);

}  // namespace lumarix::tools
