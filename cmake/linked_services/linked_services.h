#pragma once
// The registration calls of the service-offering libraries a program links, lowest library first: test programs
// and tools call registerLinkedServices() first thing in main, so each finds the services the program itself
// registers at start-up. The build writes the function for each program from the libraries it links
// (lumetta_linked_services in cmake/Lumetta.cmake); every registration in it is idempotent.

namespace lumetta {

void registerLinkedServices();

} // namespace lumetta
