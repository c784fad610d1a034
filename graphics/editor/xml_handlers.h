#pragma once
// The editor's windows that the dialog layouts name. The application adds them once, before it
// loads its layouts.
class wxXmlResource;

namespace graphics::components {

void AddXmlResourceHandlers(wxXmlResource& resources);

} // namespace graphics::components
