/* A library that answers an interface version the program does not speak. */
#include <stdint.h>

__attribute__((visibility("default"))) int32_t Kestrel_getInterfaceVersion(void)
{
    return 2;
}

__attribute__((visibility("default"))) int32_t Kestrel_setHostServices(const void* services)
{
    (void)services;
    return 1;
}
